// imaging/foundation/array.h — the toolkit's growable vector of slots, kept in
// segments so that growing it never moves what it holds.
//
// Slot i lives in segment i >> shift at i & (segment size - 1); a segment is
// cleared when it is allocated, so a slot never written reads 0. Capacity and
// count are 16-bit: an array holds at most 65535 slots. The array owns its
// segments, never what its slots point to; `OwnArray` adds that ownership.
// Arrays live only in memory, so a slot is as wide as a pointer.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

using ArraySlot = std::uintptr_t;

class Array {
public:
    static constexpr std::uint16_t kMaxShift = 8;
    static constexpr std::uint32_t kMaxSlots = 0xFFFF;

    Array(std::uint16_t capacity, std::uint16_t shift);
    virtual ~Array();
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    Error pendingError() const { return pending_; }
    std::uint16_t count() const { return count_; }
    std::uint16_t capacity() const { return capacity_; }
    std::uint16_t shift() const { return shift_; }

    // The slot at index, to read or write. An index at or above the count
    // raises the count to index + 1, for a read as well. An index outside
    // the capacity is a fault of the caller: it is recorded (bad value) and
    // reaches a scratch slot, never memory outside the segments.
    ArraySlot& operator[](std::uint32_t index);

    Error setCapacity(std::uint16_t capacity);
    // Inserting at the count appends; the capacity grows one slot at a time.
    Error insert(std::uint32_t index, ArraySlot value);
    Error remove(std::uint32_t index);

protected:
    std::uint16_t segmentCount(std::uint32_t capacity) const
    {
        return static_cast<std::uint16_t>((capacity + segmentSize_ - 1) >> shift_);
    }
    // Sets the count to 0 and every slot to 0, giving each non-null slot to
    // dispose first when it is given.
    void clearSlots(void (*dispose)(ArraySlot));

private:
    Error pending_ = 0;
    std::uint16_t shift_;
    std::uint16_t segmentSize_;
    std::uint16_t capacity_ = 0;
    std::uint16_t count_ = 0;
    ArraySlot** segments_ = nullptr;
};

// An array that, while it owns its elements, disposes of every non-null one
// when it is cleared or destroyed. The element kinds differ only in how one
// element is disposed of (the disposers below).
class OwnArray : public Array {
public:
    using Disposer = void (*)(ArraySlot);
    OwnArray(std::uint16_t capacity, std::uint16_t shift, bool owns, Disposer dispose)
        : Array(capacity, shift), owns_(owns), dispose_(dispose)
    {
    }
    ~OwnArray() override { clear(); }

    bool ownsElements() const { return owns_; }
    void setOwnsElements(bool owns) { owns_ = owns; }
    // Disposes of the elements (when owning) and sets the count to 0; the
    // capacity and the segments stay.
    void clear() { clearSlots(owns_ ? dispose_ : nullptr); }

private:
    bool owns_;
    Disposer dispose_;
};

// Disposers of the element kinds.
template <class T>
void disposeObject(ArraySlot slot)
{
    delete reinterpret_cast<T*>(slot);
}
// A plain block of the memory library.
void disposeBlock(ArraySlot slot);

// A buffer record of the byte sources: the data is freed with the record
// when the record owns it. Records and data are blocks of the memory library.
struct BufferRecord {
    std::uint8_t* data;
    std::uint32_t length;
    std::uint32_t ownsData;
};
void disposeBufferRecord(ArraySlot slot);

// A pair of objects; the pair record is a block of the memory library.
template <class A, class B>
struct ObjectPair {
    A* first;
    B* second;
};
template <class A, class B>
void disposePair(ArraySlot slot)
{
    auto* pair = reinterpret_cast<ObjectPair<A, B>*>(slot);
    delete pair->first;
    delete pair->second;
    disposeBlock(slot);
}

} // namespace vexa
