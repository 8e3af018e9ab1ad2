// server/repository/holdfast/sqlitememory.cpp — SQLite's blocks through a
// cache of each thread's own (sqlitememory.h says why).

#include "server/repository/holdfast/sqlitememory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace hf::sql {
namespace {

// Each block carries its usable size in the eight bytes before it, as
// SQLite's own allocator does; the C library's sixteen-byte alignment
// leaves the block on eight, which is all SQLite asks.
constexpr std::size_t kHeader = 8;

// Sizes kept: every 16 bytes up to 1 KiB, then four sizes a doubling up to
// the largest cached.
constexpr std::size_t kFineStep = 16;
constexpr std::size_t kFineTop = 1024;
constexpr std::size_t kFineClasses = kFineTop / kFineStep;
constexpr int kFineTopBits = 10;   // 1 << kFineTopBits == kFineTop
constexpr int kLargestBits = 16;   // 1 << kLargestBits == kSqliteMemoryLargestCached
constexpr std::size_t kClasses = kFineClasses + 4 * (kLargestBits - kFineTopBits);
static_assert(std::size_t{1} << kFineTopBits == kFineTop);
static_assert(std::size_t{1} << kLargestBits == kSqliteMemoryLargestCached);

int highBit(std::size_t n) { return 63 - __builtin_clzll(n); }

// The class of a request of n bytes (0 < n <= the largest cached).
std::size_t classOf(std::size_t n)
{
    if (n <= kFineTop)
        return (n + kFineStep - 1) / kFineStep - 1;
    const int bits = highBit(n - 1);   // 1 << bits < n <= 2 << bits
    const std::size_t quarter = std::size_t{1} << (bits - 2);
    const std::size_t quarters = (n + quarter - 1) / quarter;   // 5..8
    return kFineClasses + 4 * static_cast<std::size_t>(bits - kFineTopBits) + (quarters - 5);
}

std::size_t classSize(std::size_t c)
{
    if (c < kFineClasses)
        return (c + 1) * kFineStep;
    const std::size_t k = c - kFineClasses;
    const int bits = kFineTopBits + static_cast<int>(k / 4);
    return (std::size_t{5} + k % 4) << (bits - 2);
}

std::size_t roundUp(std::size_t n)
{
    if (n <= kSqliteMemoryLargestCached)
        return classSize(classOf(n));
    return (n + 7) & ~std::size_t{7};
}

// The blocks of a class kept at most: many small ones, a few large.
std::uint32_t classKept(std::size_t c)
{
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(32 * 1024 / classSize(c), 4, 256));
}

// Trivially destroyed, so that it may still be read once the thread's end
// has given its blocks back (ended then sends every block to the C library).
struct ThreadCache {
    void* heads[kClasses];   // each free block's first bytes name the next
    std::uint32_t counts[kClasses];
    std::size_t blocks;
    std::size_t bytes;
    bool armed;
    bool ended;
};
thread_local ThreadCache tCache{};

void releaseAll(ThreadCache& cache)
{
    for (std::size_t c = 0; c < kClasses; ++c) {
        while (void* block = cache.heads[c]) {
            cache.heads[c] = *static_cast<void**>(block);
            std::free(static_cast<char*>(block) - kHeader);
        }
        cache.counts[c] = 0;
    }
    cache.blocks = 0;
    cache.bytes = 0;
}

struct CacheEnd {
    ~CacheEnd()
    {
        releaseAll(tCache);
        tCache.ended = true;
    }
};
thread_local CacheEnd tCacheEnd;

std::size_t& sizeField(void* block) { return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kHeader); }

void* fromLibrary(std::size_t usable)
{
    void* raw = std::malloc(usable + kHeader);
    if (raw == nullptr)
        return nullptr;
    void* block = static_cast<char*>(raw) + kHeader;
    sizeField(block) = usable;
    return block;
}

void* sqliteMalloc(int requested)
{
    if (requested <= 0)
        return nullptr;
    const auto n = static_cast<std::size_t>(requested);
    if (n > kSqliteMemoryLargestCached)
        return fromLibrary(roundUp(n));
    const std::size_t c = classOf(n);
    ThreadCache& cache = tCache;
    if (void* block = cache.heads[c]) {
        cache.heads[c] = *static_cast<void**>(block);
        --cache.counts[c];
        --cache.blocks;
        cache.bytes -= classSize(c);
        return block;
    }
    return fromLibrary(classSize(c));
}

void sqliteFree(void* block)
{
    if (block == nullptr)
        return;
    const std::size_t usable = sizeField(block);
    ThreadCache& cache = tCache;
    if (usable <= kSqliteMemoryLargestCached && !cache.ended) {
        if (!cache.armed) {
            cache.armed = true;
            [[maybe_unused]] CacheEnd* end = &tCacheEnd;   // gives the blocks back as the thread ends
        }
        const std::size_t c = classOf(usable);
        if (cache.counts[c] < classKept(c) && cache.bytes + usable <= kSqliteMemoryCacheBytes) {
            *static_cast<void**>(block) = cache.heads[c];
            cache.heads[c] = block;
            ++cache.counts[c];
            ++cache.blocks;
            cache.bytes += usable;
            return;
        }
    }
    std::free(static_cast<char*>(block) - kHeader);
}

int sqliteSize(void* block) { return block == nullptr ? 0 : static_cast<int>(sizeField(block)); }

void* sqliteRealloc(void* block, int requested)
{
    if (requested <= 0)
        return nullptr;
    const auto n = static_cast<std::size_t>(requested);
    const std::size_t old = sizeField(block);
    const std::size_t wanted = roundUp(n);
    if (wanted == old)
        return block;
    if (old > kSqliteMemoryLargestCached && wanted > kSqliteMemoryLargestCached) {
        void* raw = std::realloc(static_cast<char*>(block) - kHeader, wanted + kHeader);
        if (raw == nullptr)
            return nullptr;
        void* moved = static_cast<char*>(raw) + kHeader;
        sizeField(moved) = wanted;
        return moved;
    }
    void* moved = sqliteMalloc(requested);
    if (moved == nullptr)
        return nullptr;   // SQLite keeps the old block
    std::memcpy(moved, block, std::min(old, wanted));
    sqliteFree(block);
    return moved;
}

int sqliteRoundup(int n) { return n <= 0 ? n : static_cast<int>(roundUp(static_cast<std::size_t>(n))); }
int sqliteInit(void*) { return SQLITE_OK; }
void sqliteShutdown(void*) {}

const sqlite3_mem_methods kMethods = {sqliteMalloc, sqliteFree,   sqliteRealloc,  sqliteSize,
                                      sqliteRoundup, sqliteInit, sqliteShutdown, nullptr};

// Taken only before SQLite starts; later SQLite refuses it and keeps the C
// library's own.
const bool kInstalled = sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods) == SQLITE_OK;

}  // namespace

bool sqliteMemoryInstalled() { return kInstalled; }

SqliteMemoryCached sqliteMemoryCachedHere()
{
    const ThreadCache& cache = tCache;
    return {cache.blocks, cache.bytes};
}

}  // namespace hf::sql
