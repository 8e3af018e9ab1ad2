// server/repository/brixom/sqlaccess.h — inside the SQL module: running
// statements of the store (sqlstore.cpp) and of the search translation
// (sqlsearch.cpp). Nothing else includes it.
#pragma once

#include "server/repository/brixom/sqlstore.h"

#include <functional>

namespace brx::sql {

struct Row {
    std::vector<SqlValue> columns;
    bool isNull(std::size_t i) const;
    std::int64_t integer(std::size_t i) const;
    std::string text(std::size_t i) const;
};

struct StoreAccess {
    // A statement of the module's fixed set, prepared once and kept.
    static void run(Store& store, std::string_view text, const std::vector<SqlValue>& params,
                    const std::function<bool(const Row&)>& onRow);
    // A statement built for one search: prepared, run and dropped.
    static void runOnce(Store& store, std::string_view text, const std::vector<SqlValue>& params,
                        const std::function<bool(const Row&)>& onRow);
    static std::vector<Row> rows(Store& store, std::string_view text, const std::vector<SqlValue>& params);
    static std::optional<Row> first(Store& store, std::string_view text, const std::vector<SqlValue>& params);
    static std::int64_t lastId(Store& store);
};

}  // namespace brx::sql
