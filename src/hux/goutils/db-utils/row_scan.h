// Scanning result rows into column values. One thread at a time, as the
// rows are.
#pragma once

#include <any>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "hux/goutils/db-utils/sql_rows.h"
#include "hux/goutils/db-utils/sql_value.h"

namespace db_utils {

// The values of the row the rows stand on, one per column in order.
std::pair<std::vector<SqlValue>, corekit::Error> GetRowValues(const SqlRows& rows);

// The values of every row not read yet.
std::pair<std::vector<std::vector<SqlValue>>, corekit::Error> ScanRows(SqlRows& rows);

// Moves to the first row and returns its only column; (none, no error)
// without a row; a result of more columns fails the scan.
std::pair<std::any, corekit::Error> GetRowFirstVal1(SqlRows& rows);

// "sql: expected %d destination arguments in Scan, not %d".
corekit::Error ScanCountError(size_t columns, size_t dests);

}  // namespace db_utils
