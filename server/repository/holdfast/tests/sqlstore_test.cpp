// server/repository/holdfast/tests/sqlstore_test.cpp — the SQL module's
// cache of prepared statements.

#include "server/repository/holdfast/sqlstore.h"

#include "server/repository/holdfast/exception.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
