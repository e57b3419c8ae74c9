// Checks of table and column names that reach a statement text from records,
// requests or backup texts: such names are spliced, not quoted, so only plain
// identifiers pass. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

#include "corekit/error.h"

namespace db_utils {

// Letters, digits, "_" and characters from U+0080 to U+FFFF (as MySQL
// allows in unquoted names), with at most one "." between a schema and a
// name; neither part empty.
bool IsSQLIdent(std::string_view name);

// nil, or "非法的表名[%s]" / "非法的字段名[%s]" with the name.
corekit::Error CheckTableName(std::string_view name);
corekit::Error CheckFieldName(std::string_view name);
// Every non-empty name of a list cut at ";" and ",".
corekit::Error CheckFieldNames(std::string_view names);
// A table named by a request: a plain identifier, no schema, so it stays
// in the datasource's own database. nil or "非法的表名[%s]".
corekit::Error CheckRequestTableName(std::string_view name);
// A database name that goes into a connection text: ASCII letters,
// digits, "_", "-" and "$" only. nil or "非法的数据库名[%s]".
corekit::Error CheckDBName(std::string_view name);

// The name with ASCII letters lower-cased (column names of results and
// backups).
std::string LowerName(std::string_view name);

}  // namespace db_utils
