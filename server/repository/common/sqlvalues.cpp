// server/repository/common/sqlvalues.cpp — values bound to SQLite statements
// and read back from their rows.

#include "server/repository/common/sqlvalues.h"

#include <sqlite3.h>

namespace repo {

int bindSqlValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values)
{
    sqlite3_reset(statement);
    // Parameters left without a value are NULL. Clearing those that are
    // bound again anyway would free their texts' room, which the new texts
    // then take again.
    if (values.size() < static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)))
        sqlite3_clear_bindings(statement);
    int index = 1;
    for (const SqlValue& value : values) {
        int rc = SQLITE_OK;
        if (auto i = std::get_if<std::int64_t>(&value))
            rc = sqlite3_bind_int64(statement, index, *i);
        else if (auto d = std::get_if<double>(&value))
            rc = sqlite3_bind_double(statement, index, *d);
        else if (auto s = std::get_if<std::string>(&value))
            rc = sqlite3_bind_text(statement, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(statement, index);
        if (rc != SQLITE_OK)
            return rc;
        ++index;
    }
    return SQLITE_OK;
}

std::vector<SqlValue> rowSqlValues(sqlite3_stmt* statement)
{
    const int count = sqlite3_column_count(statement);
    std::vector<SqlValue> columns;
    columns.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER: columns.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, i))); break;
        case SQLITE_FLOAT: columns.emplace_back(sqlite3_column_double(statement, i)); break;
        case SQLITE_NULL: columns.emplace_back(); break;
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            columns.emplace_back(
                std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, i))));
        }
        }
    }
    return columns;
}

}  // namespace repo
