// server/repository/holdfast/tests/sqlstore_test.cpp — the SQL module's
// cache of prepared statements.

#include "server/repository/holdfast/sqlstore.h"

#include "server/repository/holdfast/exception.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hf::sql::Store;

// Queries of ever new shapes keep at most the bounded number of statements;
// the module's own statements stay, and a query used again is served from
// the cache even after many others.
TEST(StatementCache, QueryShapesAreBoundedAndTheRecentOnesKept)
{
    auto store = Store::open(qantest::freshFolder() / "cache.db", true);
    store->setMeta("probe", "1");
    ASSERT_EQ(store->meta("probe"), "1");
    const std::size_t own = store->preparedStatements();

    auto count = [&](const std::string& sql) {
        std::int64_t n = 0;
        store->select(sql, {std::int64_t{7}}, [&](const hf::sql::ResultRow& r) {
            n = r.integer(0);
            return true;
        });
        return n;
    };
    const std::string favourite = "SELECT ?1 + 0";
    for (int i = 1; i <= 200; ++i) {
        EXPECT_EQ(count("SELECT ?1 + " + std::to_string(i)), 7 + i);
        EXPECT_EQ(count(favourite), 7);
        EXPECT_LE(store->preparedStatements(), own + Store::kQueryStatements);
    }
    EXPECT_EQ(store->preparedStatements(), own + Store::kQueryStatements);
    EXPECT_EQ(store->meta("probe"), "1");

    // A statement that fails to prepare is not kept, and the cache still serves.
    EXPECT_THROW(count("SELECT FROM nowhere"), hf::Exception);
    EXPECT_EQ(store->preparedStatements(), own + Store::kQueryStatements);
    EXPECT_EQ(count(favourite), 7);
}

// A statement run again takes its new values whole: a text in place of a
// longer one, a number in place of a text, and parameters left without a
// value read as NULL.
TEST(StatementCache, AStatementRunAgainTakesItsNewValues)
{
    auto store = Store::open(qantest::freshFolder() / "bind.db", true);
    const auto run = [&](const std::vector<hf::sql::SqlValue>& params) {
        std::string out;
        store->select("SELECT ?1, ?2 IS NULL, ?2", params, [&](const hf::sql::ResultRow& r) {
            out = r.text(0) + "|" + r.text(1) + "|" + r.text(2);
            return true;
        });
        return out;
    };
    EXPECT_EQ(run({std::string("a longer first text"), std::string("second")}), "a longer first text|0|second");
    EXPECT_EQ(run({std::string("short"), std::int64_t{5}}), "short|0|5");
    EXPECT_EQ(run({std::string("alone")}), "alone|1|");
    EXPECT_EQ(run({std::string("again"), std::string("both")}), "again|0|both");
}

}  // namespace
