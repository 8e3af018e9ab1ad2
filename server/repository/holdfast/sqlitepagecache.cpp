// server/repository/holdfast/sqlitepagecache.cpp — SQLite's page caches
// over its own, with the spare page number of a B-tree's renumbering kept
// from them (sqlitepagecache.h says why).
//
// A renumbering moves page A to the spare number, page B to A, and the
// first page from the spare number to B, with nothing else asked of the
// cache in between. Here the first move takes the page to the number just
// past the highest the cache underneath has held instead (free, as nothing
// holds it), and every later call naming the spare number is answered for
// that one. Should anything else ask for the number it stands on while it
// is there, the page goes on to the spare number itself, as SQLite would
// have put it.

#include "server/repository/holdfast/sqlitepagecache.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace hf::sql {
namespace {

// The first byte of the file's lock bytes, whose page SQLite never stores
// and uses as the spare number.
constexpr unsigned kLockBytesAt = 0x40000000;

sqlite3_pcache_methods2 gOwn{};   // SQLite's own caches, underneath

std::atomic<std::uint64_t> gSparesMoved{0};
std::atomic<std::uint64_t> gKeysAtSpare{0};

struct Cache {
    sqlite3_pcache* own = nullptr;
    unsigned spare = 0;     // the spare page number at this page size
    unsigned highest = 0;   // the highest number the cache underneath has held since it last dropped pages
    // The page at the spare number, kept at standIn in the cache underneath.
    sqlite3_pcache_page* parked = nullptr;
    unsigned standIn = 0;
};

Cache* cacheOf(sqlite3_pcache* p) { return reinterpret_cast<Cache*>(p); }

void noteKey(Cache& c, unsigned key)
{
    c.highest = std::max(c.highest, key);
    if (key >= c.spare)
        gKeysAtSpare.fetch_add(1, std::memory_order_relaxed);
}

// Puts the parked page where SQLite would have it, at the spare number.
void unpark(Cache& c)
{
    gOwn.xRekey(c.own, c.parked, c.standIn, c.spare);
    noteKey(c, c.spare);
    c.parked = nullptr;
}

// The number past the highest the cache underneath has held is free: every
// page it makes and every move it is asked comes through here, so highest
// follows its own record of them.
bool standInFree(const Cache& c) { return c.highest + 1 < c.spare; }

int init(void*) { return gOwn.xInit ? gOwn.xInit(gOwn.pArg) : SQLITE_OK; }

void shutdown(void*)
{
    if (gOwn.xShutdown)
        gOwn.xShutdown(gOwn.pArg);
}

sqlite3_pcache* create(int pageSize, int extra, int purgeable)
{
    auto* c = new (std::nothrow) Cache;
    if (c == nullptr)
        return nullptr;
    c->own = gOwn.xCreate(pageSize, extra, purgeable);
    if (c->own == nullptr) {
        delete c;
        return nullptr;
    }
    c->spare = kLockBytesAt / static_cast<unsigned>(std::max(pageSize, 1)) + 1;
    return reinterpret_cast<sqlite3_pcache*>(c);
}

void cacheSize(sqlite3_pcache* p, int pages) { gOwn.xCachesize(cacheOf(p)->own, pages); }

int pageCount(sqlite3_pcache* p) { return gOwn.xPagecount(cacheOf(p)->own); }

sqlite3_pcache_page* fetch(sqlite3_pcache* p, unsigned key, int createFlag)
{
    Cache& c = *cacheOf(p);
    if (c.parked != nullptr) {
        if (key == c.spare)
            return gOwn.xFetch(c.own, c.standIn, createFlag);
        if (key == c.standIn)
            unpark(c);
    }
    sqlite3_pcache_page* page = gOwn.xFetch(c.own, key, createFlag);
    if (page != nullptr)
        noteKey(c, key);
    return page;
}

void unpin(sqlite3_pcache* p, sqlite3_pcache_page* page, int discard)
{
    Cache& c = *cacheOf(p);
    if (page == c.parked) {
        // Once unpinned, the cache underneath may give the page to another
        // number: it waits at the spare number, if it is kept at all.
        if (discard)
            c.parked = nullptr;
        else
            unpark(c);
    }
    gOwn.xUnpin(c.own, page, discard);
}

void rekey(sqlite3_pcache* p, sqlite3_pcache_page* page, unsigned from, unsigned to)
{
    Cache& c = *cacheOf(p);
    if (c.parked != nullptr && from == c.spare && page == c.parked) {
        c.parked = nullptr;
        gOwn.xRekey(c.own, page, c.standIn, to);
        noteKey(c, to);
        return;
    }
    if (c.parked != nullptr && (to == c.standIn || to == c.spare))
        unpark(c);
    if (to == c.spare && c.parked == nullptr && standInFree(c)) {
        c.standIn = c.highest + 1;
        c.parked = page;
        gSparesMoved.fetch_add(1, std::memory_order_relaxed);
        gOwn.xRekey(c.own, page, from, c.standIn);
        noteKey(c, c.standIn);
        return;
    }
    gOwn.xRekey(c.own, page, from, to);
    noteKey(c, to);
}

void truncate(sqlite3_pcache* p, unsigned limit)
{
    Cache& c = *cacheOf(p);
    // The cache underneath drops the pages from limit on, the parked one
    // among them whichever number it stands on (the spare lies past any
    // limit a truncation is given).
    if (c.parked != nullptr && limit <= c.standIn)
        c.parked = nullptr;
    else if (c.parked != nullptr)
        unpark(c);
    gOwn.xTruncate(c.own, limit);
    if (limit > 0)
        c.highest = std::min(c.highest, limit - 1);
    else
        c.highest = 0;
}

void destroy(sqlite3_pcache* p)
{
    Cache* c = cacheOf(p);
    gOwn.xDestroy(c->own);
    delete c;
}

void shrink(sqlite3_pcache* p) { gOwn.xShrink(cacheOf(p)->own); }

bool install()
{
    if (sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &gOwn) != SQLITE_OK || gOwn.xCreate == nullptr)
        return false;
    static const sqlite3_pcache_methods2 kMethods = {1,         nullptr,  init,     shutdown, create,   cacheSize,
                                                     pageCount, fetch,    unpin,    rekey,    truncate, destroy,
                                                     shrink};
    return sqlite3_config(SQLITE_CONFIG_PCACHE2, &kMethods) == SQLITE_OK;
}

// Taken only before SQLite starts; later SQLite refuses it and keeps its
// own caches as they are.
const bool kInstalled = install();

}  // namespace

bool sqlitePageCacheInstalled() { return kInstalled; }

SqlitePageCacheCounts sqlitePageCacheCounts()
{
    return {gSparesMoved.load(std::memory_order_relaxed), gKeysAtSpare.load(std::memory_order_relaxed)};
}

}  // namespace hf::sql
