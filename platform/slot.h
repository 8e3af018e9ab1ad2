// platform/slot.h — 32-bit handles to live objects.
//
// Records keep their 32-bit layout, so a pointer or handle field inside a
// record is four bytes wide. A Slot holds a 32-bit id into one process-wide
// table of live objects instead of the pointer itself. The id carries a
// generation count: once an object leaves the table, ids that named it are
// refused (they read as null) rather than reaching freed memory. Each entry
// also remembers the type it was made for, so an id cannot be read back as
// another type. Slots are trivially copyable: copying a record copies the id,
// exactly as copying a record copied its pointers.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string_view>

namespace plat {

namespace slots {

using Tag = std::uint32_t;

// Registers an object; 0 when the table is full or p is null.
QAN_EXPORT std::uint32_t add(void* p, Tag tag);
// The object of a live id made for the same tag; null otherwise.
QAN_EXPORT void* lookup(std::uint32_t id, Tag tag) noexcept;
// Points a live id at a new address (the object moved); false for a stale id.
QAN_EXPORT bool repoint(std::uint32_t id, Tag tag, void* p) noexcept;
// Ends an id and returns its object; null (and nothing changes) for a stale id.
QAN_EXPORT void* remove(std::uint32_t id, Tag tag) noexcept;
// Number of live ids, for leak checks in tests.
QAN_EXPORT std::uint32_t liveCount() noexcept;

// A stable tag per type, the same in every module of the process.
template <class T>
constexpr Tag tagOf()
{
    std::string_view name = __PRETTY_FUNCTION__;
    std::uint32_t h = 2166136261u;   // FNV-1a
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The tag as a constant: a call of tagOf in an ordinary expression may be
// left to run, hashing the type's name at every handle read.
template <class T>
inline constexpr Tag kTagOf = tagOf<T>();

} // namespace slots

template <class T>
class Slot {
public:
    Slot() = default;

    // Registers p and returns its slot; an empty slot for a null p.
    static Slot adopt(T* p)
    {
        Slot s;
        s.id_ = p ? slots::add(const_cast<void*>(static_cast<const void*>(p)), slots::kTagOf<T>) : 0;
        return s;
    }
    static Slot fromId(std::uint32_t id)
    {
        Slot s;
        s.id_ = id;
        return s;
    }

    T* get() const noexcept { return id_ ? static_cast<T*>(slots::lookup(id_, slots::kTagOf<T>)) : nullptr; }
    T* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    // The object moved (a reallocated block): the same id now names p.
    bool repoint(T* p) noexcept
    {
        return slots::repoint(id_, slots::kTagOf<T>, const_cast<void*>(static_cast<const void*>(p)));
    }
    // Ends the id and empties this slot; the caller frees the object returned.
    T* release() noexcept
    {
        T* p = id_ ? static_cast<T*>(slots::remove(id_, slots::kTagOf<T>)) : nullptr;
        id_ = 0;
        return p;
    }

    std::uint32_t id() const noexcept { return id_; }
    bool empty() const noexcept { return id_ == 0; }

private:
    std::uint32_t id_ = 0;
};

static_assert(sizeof(Slot<int>) == 4);

} // namespace plat
