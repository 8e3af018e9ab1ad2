// server/repository/common/sqlvalues.h — values bound to SQLite statements
// and read back from their rows, as the embedded repositories pass them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace repo {

// A bound parameter or a column read back: SQL NULL, integer, real or text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// Resets the statement and binds the values to its parameters 1, 2, ...
// (those beyond the values to NULL): SQLITE_OK, or the code of the first
// that failed.
int bindSqlValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values);

// The columns of the statement's current row, in select-list order; text
// keeps its zero bytes.
std::vector<SqlValue> rowSqlValues(sqlite3_stmt* statement);

}  // namespace repo
