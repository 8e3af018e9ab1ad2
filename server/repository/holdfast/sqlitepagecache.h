// server/repository/holdfast/sqlitepagecache.h — SQLite's page caches in
// this process, kept from walking every page they hold at each commit.
//
// When SQLite splits or merges B-tree pages it renumbers the new pages so
// that they lie in ascending order, swapping two page numbers through a
// spare one: the number of the page that holds the file's lock bytes, page
// 1,048,577 at our page size. Its own page cache remembers the highest
// number it has ever held, and at the end of every transaction it drops
// the pages past the end of the database; with that remembered number a
// million pages past the end, it walks every page it holds to find them.
// So each commit that split a page walked the whole cache (up to 64 MiB of
// pages on a writer), more of it as the library grew.
//
// SQLite's own cache stays underneath; only the spare number is handed to
// it as the first number past the highest it holds, so the walk at the end
// of a transaction looks at that one number. What SQLite sees is unchanged:
// its pages, their numbers and their contents are the same, and every call
// it makes is answered as its own cache answers it.
#pragma once

#include <cstdint>

namespace hf::sql {

// True once SQLite's page caches are made here (it must be set before
// SQLite starts, so it is set when the library is loaded).
bool sqlitePageCacheInstalled();

// For the tests, counted over the process: the renumberings through the
// spare page number, and the page numbers at or past it that reached
// SQLite's own caches (none, while the spare number is kept from them).
struct SqlitePageCacheCounts {
    std::uint64_t sparesMoved = 0;
    std::uint64_t keysAtSpare = 0;
};
SqlitePageCacheCounts sqlitePageCacheCounts();

}  // namespace hf::sql
