// platform/slot.cpp — the process-wide table behind Slot ids.
//
// An id is (generation << kIndexBits) | index, index >= 1, so 0 is never an
// id. Entries live in chunks that are allocated once and never move or go
// away, so a lookup reads without a lock. Adding, repointing and removing
// take the lock of the index's shard: a shard claims whole chunks of fresh
// indices, and a thread adds through a shard of its own, so threads that make
// and free many small objects at once (a worker's records) do not queue on
// one lock. Freed indices are reused oldest first within their shard, which
// keeps a stale id stale for as long as possible before its index comes round
// again.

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
constexpr std::uint32_t kShards = 16;
// Indices are handed out again only once this many others of the shard
// wait, so that a freed id stays refused through many later allocations.
constexpr std::size_t kReuseDelay = 1024;

struct Entry {
    std::atomic<void*> object{nullptr};
    std::atomic<std::uint32_t> generation{0};
    std::atomic<Tag> tag{0};
};

struct alignas(64) Shard {
    std::mutex lock;
    std::uint32_t fresh = 0, freshEnd = 0;   // the never-used indices of its newest chunk
    std::deque<std::uint32_t> freed;
    std::uint32_t live = 0;
};

struct Table {
    std::atomic<Entry*> chunks[kChunkCount] = {};
    std::atomic<std::uint8_t> owners[kChunkCount] = {};   // the shard of each chunk made
    std::atomic<std::uint32_t> nextChunk{0};
    Shard shards[kShards];
    std::atomic<std::uint32_t> nextShard{0};

    Entry* entry(std::uint32_t index) const noexcept
    {
        Entry* chunk = chunks[index / kChunkSize].load(std::memory_order_acquire);
        return chunk ? &chunk[index % kChunkSize] : nullptr;
    }
    // Gives the shard the next chunk of fresh indices; false when every
    // chunk is taken (or no memory is left for one).
    bool claimChunk(Shard& shard, std::uint32_t shardIndex)
    {
        if (nextChunk.load(std::memory_order_relaxed) >= kChunkCount)
            return false;
        std::unique_ptr<Entry[]> made(new (std::nothrow) Entry[kChunkSize]);
        if (!made)
            return false;
        const std::uint32_t c = nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (c >= kChunkCount)
            return false;
        owners[c].store(static_cast<std::uint8_t>(shardIndex), std::memory_order_relaxed);
        chunks[c].store(made.release(), std::memory_order_release);
        shard.fresh = c == 0 ? 1 : c * kChunkSize;   // index 0 is never used
        shard.freshEnd = (c + 1) * kChunkSize;
        return true;
    }
    // The shard of an index handed out (whose chunk exists).
    Shard& shardOf(std::uint32_t index) noexcept
    {
        return shards[owners[index / kChunkSize].load(std::memory_order_relaxed) % kShards];
    }
};

Table& table()
{
    static Table* t = new Table;   // lives as long as the process; never torn down
    return *t;
}

// The shard this thread adds through, dealt out in turn as threads first add.
std::uint32_t ownShard()
{
    thread_local const std::uint32_t shard = table().nextShard.fetch_add(1, std::memory_order_relaxed) % kShards;
    return shard;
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

// An index of the shard for a new id, under its lock; 0 when it has none.
std::uint32_t takeIndex(Table& t, Shard& shard, std::uint32_t shardIndex)
{
    if (shard.freed.size() <= kReuseDelay && (shard.fresh < shard.freshEnd || t.claimChunk(shard, shardIndex)))
        return shard.fresh++;
    if (shard.freed.empty())
        return 0;
    const std::uint32_t index = shard.freed.front();
    shard.freed.pop_front();
    return index;
}

} // namespace

std::uint32_t add(void* p, Tag tag)
{
    if (!p)
        return 0;
    Table& t = table();
    const std::uint32_t first = ownShard();
    // A shard whose indices are all live passes the add to the next.
    for (std::uint32_t n = 0; n < kShards; ++n) {
        const std::uint32_t at = (first + n) % kShards;
        Shard& shard = t.shards[at];
        std::lock_guard guard(shard.lock);
        const std::uint32_t index = takeIndex(t, shard, at);
        if (index == 0)
            continue;
        Entry* e = t.entry(index);
        e->tag.store(tag, std::memory_order_relaxed);
        e->object.store(p, std::memory_order_release);
        ++shard.live;
        return (e->generation.load(std::memory_order_relaxed) << kIndexBits) | index;
    }
    return 0;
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
    std::lock_guard guard(table().shardOf(id & kIndexMask).lock);
    Entry* e = liveEntry(id, tag);
    if (!e)
        return false;
    e->object.store(p, std::memory_order_release);
    return true;
}

void* remove(std::uint32_t id, Tag tag) noexcept
{
    Shard& shard = table().shardOf(id & kIndexMask);
    std::lock_guard guard(shard.lock);
    Entry* e = liveEntry(id, tag);
    if (!e)
        return nullptr;
    void* p = e->object.exchange(nullptr, std::memory_order_acq_rel);
    e->generation.store((e->generation.load(std::memory_order_relaxed) + 1) & kGenerationMask,
                        std::memory_order_release);
    try {
        shard.freed.push_back(id & kIndexMask);
    } catch (...) {
        // Without room to queue it the index is simply never reused.
    }
    --shard.live;
    return p;
}

std::uint32_t liveCount() noexcept
{
    std::uint32_t live = 0;
    for (Shard& shard : table().shards) {
        std::lock_guard guard(shard.lock);
        live += shard.live;
    }
    return live;
}

} // namespace plat::slots
