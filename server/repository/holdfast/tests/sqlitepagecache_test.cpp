// server/repository/holdfast/tests/sqlitepagecache_test.cpp — SQLite's page
// caches with the B-tree's spare page number kept from the caches
// underneath: the renumberings of split pages never reach them with it, and
// every row written, rolled back, spilled from a small cache and read again
// is what SQLite's own caches would give.

#include "server/repository/holdfast/sqlitepagecache.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <random>
#include <string>

namespace {

void exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
}

void put(sqlite3* db, const std::string& key, const std::string& value)
{
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t(k, v) VALUES(?, ?)", -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
}

std::map<std::string, std::string> rows(sqlite3* db)
{
    std::map<std::string, std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT k, v FROM t", -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    sqlite3_finalize(stmt);
    return out;
}

std::string integrity(sqlite3* db)
{
    std::string out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
}

// Keys in random order into an indexed table of small pages split the
// B-tree's pages again and again, each split renumbering its new pages
// through the spare number; transactions that commit, roll back whole and
// roll back to a savepoint, on a cache large enough for the file and on one
// of ten pages that spills and reuses its pages meanwhile. A second
// connection reads the file after every transaction, its cache made stale
// by the first one's writes.
TEST(SqlitePageCache, SplitPagesNeverBringTheSpareNumberToTheCacheAndEveryRowIsAsWritten)
{
    ASSERT_TRUE(hf::sql::sqlitePageCacheInstalled());
    for (const int cachePages : {4000, 10}) {
        const auto file = qantest::freshFolder("sqlite-page-cache") / "split.db";
        sqlite3* db = nullptr;
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        exec(db, "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA cache_size=" + std::to_string(cachePages));
        exec(db, "CREATE TABLE t(k TEXT PRIMARY KEY, v TEXT); CREATE INDEX tv ON t(v)");
        ASSERT_EQ(sqlite3_open(file.c_str(), &reader), SQLITE_OK);

        const auto before = hf::sql::sqlitePageCacheCounts();
        std::mt19937 random(static_cast<unsigned>(cachePages));
        std::map<std::string, std::string> expected;
        for (int round = 0; round < 12; ++round) {
            const int ending = round % 3;   // 0 commit, 1 roll back whole, 2 to a savepoint
            std::map<std::string, std::string> kept = expected;
            exec(db, "BEGIN");
            for (int i = 0; i < 400; ++i) {
                if (ending == 2 && i == 200) {
                    exec(db, "SAVEPOINT half");
                    kept = expected;
                }
                const std::string key = std::to_string(random()) + std::string(40, 'k');
                const std::string value = std::to_string(random() % 1000) + std::string(random() % 120, 'v');
                put(db, key, value);
                expected[key] = value;
            }
            if (ending == 1) {
                exec(db, "ROLLBACK");
                expected = kept;
            } else {
                if (ending == 2) {
                    exec(db, "ROLLBACK TO half; RELEASE half");
                    expected = kept;
                }
                exec(db, "COMMIT");
            }
            ASSERT_EQ(rows(db), expected) << cachePages << " pages, round " << round;
            ASSERT_EQ(rows(reader), expected) << cachePages << " pages, round " << round;
        }
        EXPECT_EQ(integrity(db), "ok") << cachePages;
        sqlite3_close(reader);
        sqlite3_close(db);

        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(rows(db), expected) << cachePages << " pages, opened again";
        sqlite3_close(db);

        const auto after = hf::sql::sqlitePageCacheCounts();
        EXPECT_GT(after.sparesMoved, before.sparesMoved) << cachePages << ": no split renumbered its pages";
        EXPECT_EQ(after.keysAtSpare, before.keysAtSpare) << cachePages;
    }
}

}  // namespace
