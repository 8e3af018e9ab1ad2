// platform/slot.cpp — the process-wide table behind Slot ids.
//
// An id is (generation << kIndexBits) | index, index >= 1, so 0 is never an
// id. Entries live in chunks that are allocated once and never move or go
// away, so a lookup reads without the lock; adding, repointing and removing
// take it. Freed indices are reused oldest first, which keeps a stale id
// stale for as long as possible before its index comes round again.

#include "platform/slot.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace plat::slots {
namespace {

constexpr unsigned kIndexBits = 22;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenerationMask = (1u << (32 - kIndexBits)) - 1;
constexpr std::uint32_t kChunkSize = 4096;
constexpr std::uint32_t kChunkCount = (kIndexMask + 1) / kChunkSize;
// Indices are handed out again only once this many others wait, so that a
// freed id stays refused through many later allocations.
constexpr std::size_t kReuseDelay = 1024;

struct Entry {
    std::atomic<void*> object{nullptr};
    std::atomic<std::uint32_t> generation{0};
    std::atomic<Tag> tag{0};
};

struct Table {
    std::mutex lock;
    std::atomic<Entry*> chunks[kChunkCount] = {};
    std::uint32_t nextFresh = 1;   // index 0 is never used
    std::deque<std::uint32_t> freed;
    std::uint32_t live = 0;

    Entry* entry(std::uint32_t index) const noexcept
    {
        Entry* chunk = chunks[index / kChunkSize].load(std::memory_order_acquire);
        return chunk ? &chunk[index % kChunkSize] : nullptr;
    }
};

Table& table()
{
    static Table* t = new Table;   // lives as long as the process; never torn down
    return *t;
}

// The entry of a live id, or null.
Entry* liveEntry(std::uint32_t id, Tag tag) noexcept
{
    const std::uint32_t index = id & kIndexMask;
    if (index == 0)
        return nullptr;
    Entry* e = table().entry(index);
    if (!e || e->object.load(std::memory_order_acquire) == nullptr)
        return nullptr;
    if (e->generation.load(std::memory_order_acquire) != (id >> kIndexBits))
        return nullptr;
    if (e->tag.load(std::memory_order_relaxed) != tag)
        return nullptr;
    return e;
}

} // namespace

std::uint32_t add(void* p, Tag tag)
{
    if (!p)
        return 0;
    Table& t = table();
    std::lock_guard guard(t.lock);
    std::uint32_t index;
    if (t.freed.size() > kReuseDelay || (t.nextFresh > kIndexMask && !t.freed.empty())) {
        index = t.freed.front();
        t.freed.pop_front();
    } else if (t.nextFresh <= kIndexMask) {
        index = t.nextFresh++;
        auto& chunk = t.chunks[index / kChunkSize];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new Entry[kChunkSize], std::memory_order_release);
    } else {
        return 0;
    }
    Entry* e = t.entry(index);
    e->tag.store(tag, std::memory_order_relaxed);
    e->object.store(p, std::memory_order_release);
    ++t.live;
    return (e->generation.load(std::memory_order_relaxed) << kIndexBits) | index;
}

void* lookup(std::uint32_t id, Tag tag) noexcept
{
    Entry* e = liveEntry(id, tag);
    return e ? e->object.load(std::memory_order_acquire) : nullptr;
}

bool repoint(std::uint32_t id, Tag tag, void* p) noexcept
{
    if (!p)
        return false;
    std::lock_guard guard(table().lock);
    Entry* e = liveEntry(id, tag);
    if (!e)
        return false;
    e->object.store(p, std::memory_order_release);
    return true;
}

void* remove(std::uint32_t id, Tag tag) noexcept
{
    Table& t = table();
    std::lock_guard guard(t.lock);
    Entry* e = liveEntry(id, tag);
    if (!e)
        return nullptr;
    void* p = e->object.exchange(nullptr, std::memory_order_acq_rel);
    e->generation.store((e->generation.load(std::memory_order_relaxed) + 1) & kGenerationMask,
                        std::memory_order_release);
    try {
        t.freed.push_back(id & kIndexMask);
    } catch (...) {
        // Without room to queue it the index is simply never reused.
    }
    --t.live;
    return p;
}

std::uint32_t liveCount() noexcept
{
    std::lock_guard guard(table().lock);
    return table().live;
}

} // namespace plat::slots
