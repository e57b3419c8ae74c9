// SQL literals: how every value enters a finished statement text. Text is
// escaped for the connection's backslash mode, which the pool keeps fixed
// per dialect (sql_pool.h), so no input can end a literal early.
// Thread-safe (no state).
#pragma once

#include <any>
#include <string>
#include <string_view>

namespace db_utils {

// The SQL text of a value: none NULL; bytes 0x and upper-case hex (X'' when
// empty); floats with six decimals (NaN and infinities NULL); 16- and 32-bit
// integers quoted, 8- and 64-bit bare; text quoted and escaped; a time
// quoted as "yyyy-mm-dd hh:mi:ss" in its own zone; flags 1 / 0; anything
// else its %v text quoted and escaped. dbtype "mssql" selects the
// quote-only escaping.
std::string ToSQLValEx(const std::any& v, std::string_view dbtype);
// ToSQLValEx with the MySQL escaping.
std::string ToSQLVal(const std::any& v);

// EscapeMSSQLStr for dbtype "mssql" exactly, else EscapeMySQLStr.
std::string EscapeSQLStr(std::string_view text, std::string_view dbtype);
// Invalid UTF-8 as U+FFFD; "'" and "\" doubled.
std::string EscapeMySQLStr(std::string_view text);
// Invalid UTF-8 as U+FFFD; "'" doubled, backslashes kept.
std::string EscapeMSSQLStr(std::string_view text);

inline constexpr std::string_view kDBTypeMSSQL = "mssql";

}  // namespace db_utils
