// server/repository/holdfast/tests/sqlitememory_test.cpp — SQLite's blocks
// through each thread's own cache: every size served whole, a block given
// back on another thread taken again there without the C library, and each
// cache bounded.

#include "server/repository/holdfast/sqlitememory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using hf::sql::kSqliteMemoryCacheBytes;
using hf::sql::kSqliteMemoryLargestCached;
using hf::sql::sqliteMemoryCachedHere;

// Every size across the classes' edges: the usable size holds the request
// (the sanitizers' build sees every byte written), and a block moved by a
// change of size keeps what it held, growing and shrinking.
TEST(SqliteMemory, ServesEverySizeWholeAndKeepsWhatABlockHeldAcrossChangesOfSize)
{
    ASSERT_TRUE(hf::sql::sqliteMemoryInstalled());
    const int sizes[] = {1, 15, 16, 17, 200, 1023, 1024, 1025, 1280, 1281, 2048, 2049, 40000, 65535, 65536, 65537,
                         1 << 20};
    for (int n : sizes) {
        auto* block = static_cast<unsigned char*>(sqlite3_malloc(n));
        ASSERT_NE(block, nullptr) << n;
        ASSERT_GE(sqlite3_msize(block), static_cast<sqlite3_uint64>(n)) << n;
        for (int i = 0; i < n; ++i)
            block[i] = static_cast<unsigned char>(i * 7 + n);
        for (int to : {n + 1, n * 3, n / 2 + 1, 70000, 1}) {
            const int kept = std::min(n, to);
            block = static_cast<unsigned char*>(sqlite3_realloc(block, to));
            ASSERT_NE(block, nullptr) << n << " to " << to;
            ASSERT_GE(sqlite3_msize(block), static_cast<sqlite3_uint64>(to)) << n << " to " << to;
            for (int i = 0; i < kept; ++i)
                ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7 + n)) << n << " to " << to << " at " << i;
            n = to;
            for (int i = 0; i < n; ++i)
                block[i] = static_cast<unsigned char>(i * 7 + n);
        }
        sqlite3_free(block);
    }
}

// One thread takes the blocks (a writer's turn at the shared connection),
// another gives them back and then asks for as many: it is given the same
// blocks, none from the C library's heap of the first thread.
TEST(SqliteMemory, ABlockGivenBackOnAnotherThreadIsTakenAgainThere)
{
    for (int size : {48, 200, 1200, 9000}) {
        const int count = size < 1000 ? 100 : 3;   // within what each class keeps
        std::vector<void*> taken;
        std::thread([&] {
            for (int i = 0; i < count; ++i)
                taken.push_back(sqlite3_malloc(size));
        }).join();
        std::set<void*> again;
        std::thread([&] {
            for (void* block : taken)
                sqlite3_free(block);
            EXPECT_EQ(sqliteMemoryCachedHere().blocks, static_cast<std::size_t>(count)) << size;
            for (int i = 0; i < count; ++i)
                again.insert(sqlite3_malloc(size));
            EXPECT_EQ(sqliteMemoryCachedHere().blocks, 0u) << size;
            for (void* block : again)
                sqlite3_free(block);
        }).join();   // the thread's end gives the blocks back (the sanitizers' build would report them lost)
        EXPECT_EQ(again, std::set<void*>(taken.begin(), taken.end())) << size;
    }
}

// A thread that gives back far more than its cache keeps holds no more than
// the bound, and no block larger than the largest kept.
TEST(SqliteMemory, AThreadsCacheStaysWithinItsBound)
{
    std::thread([] {
        std::vector<void*> blocks;
        for (int i = 0; i < 2000; ++i)
            blocks.push_back(sqlite3_malloc(i % 2 ? 100 : 4000));
        blocks.push_back(sqlite3_malloc(static_cast<int>(kSqliteMemoryLargestCached) + 1));
        for (void* block : blocks)
            sqlite3_free(block);
        const auto cached = sqliteMemoryCachedHere();
        EXPECT_GT(cached.blocks, 0u);
        EXPECT_LE(cached.bytes, kSqliteMemoryCacheBytes);
        // Only two sizes were given back, each kept up to its class's count.
        EXPECT_LT(cached.blocks, 400u);
    }).join();
}

}  // namespace
