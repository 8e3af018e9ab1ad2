// server/repository/holdfast/sqlitememory.h — where SQLite's memory comes
// from in this process.
//
// The writers of a file take turns at one shared connection, each on its
// own thread, so memory that one writer's turn took from the C library is
// often given back by the next writer's thread. The C library then returns
// it to the heap of the thread that took it, under that heap's lock, which
// the other thread may hold just then: the writer waits while it holds the
// writers' gate, and every writer behind it waits too. SQLite's blocks
// therefore go through a cache of each thread's own: a block given back
// waits in the cache of the thread that gave it back, for that thread's
// next block of its size, without a lock. Each cache is bounded; what does
// not fit, and every large block, goes back to the C library, and so does a
// thread's whole cache when the thread ends.
#pragma once

#include <cstddef>

namespace hf::sql {

// True once SQLite takes its memory from here (it must be set before SQLite
// starts, so it is set when the library is loaded).
bool sqliteMemoryInstalled();

// What the calling thread's cache holds: blocks and their bytes.
struct SqliteMemoryCached {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
};
SqliteMemoryCached sqliteMemoryCachedHere();

// The most bytes one thread's cache keeps, and the largest block it keeps.
inline constexpr std::size_t kSqliteMemoryCacheBytes = 256 * 1024;
inline constexpr std::size_t kSqliteMemoryLargestCached = 64 * 1024;

}  // namespace hf::sql
