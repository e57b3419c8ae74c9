// Result rows into JSON value trees: one object per row, one member per
// column (NULL gives no member, a one-byte 0/1 a flag, other bytes a
// string, a time its "yyyy-mm-dd hh:mi:ss.fff" text, anything else a node of
// its kind). The trees belong to the caller's thread.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/goutils/db-utils/db_helper.h"
#include "hux/goutils/db-utils/sql_rows.h"

namespace PrjDBUtils {

using db_utils::Columns;
using db_utils::RowList;
using db_utils::RowValues;
using db_utils::SqlValue;

// (target object, member name, value, the whole row, handled): may rename
// the member, replace the value, or write the member itself and set
// handled.
using TPreProcessRecCB = std::function<void(wrapper::SuperValue& target, std::string& name, SqlValue& value,
                                            const RowValues& row, bool& handled)>;

// One member per column; columns beyond the values are ignored.
void Row2JSON(wrapper::SuperValue& target, const RowValues& row, bool lower, const Columns& columns);
// "columns is less than row" when there are fewer names than values.
corekit::Error JsonCopyFromRowAndColumnWithCb0(wrapper::SuperValue& target, const RowValues& row,
                                               const Columns& columns, const TPreProcessRecCB& cb, bool lower);
// The first row into the target object.
corekit::Error JsonCopyFromRowAndColumnWithCb3(wrapper::SuperValue& target, const RowList& rows,
                                               const Columns& columns, const TPreProcessRecCB& cb, bool lower);
// One appended object per row; a failing row is left as it is.
corekit::Error JsonCopyFromRowsAndColumnWithCb3Ex(wrapper::SuperValue& target, const RowList& rows,
                                                  const Columns& columns, const TPreProcessRecCB& cb, bool lower);

// The members of the row the rows stand on after NextRaw, as
// JsonCopyFromRowAndColumnWithCb0 writes them without a callback; names
// holds one member name per column.
void RawRow2JSON(wrapper::SuperValue& target, const db_utils::SqlRows& rows, const std::vector<std::string>& names);

// Every remaining row: a new object per row for an array target, else all
// into the target itself.
corekit::Error Rows2SV(db_utils::SqlRows& rows, wrapper::SuperValue& target, bool lower);
// fn(row number from 1, values, scan error) until it returns false; the
// values are overwritten by the next row. Returns the last scan error.
using RowsRangeFunc = std::function<bool(int64_t n, const RowValues& values, const corekit::Error& err)>;
corekit::Error RowsRange(db_utils::SqlRows& rows, const RowsRangeFunc& fn);
corekit::Error QuerySQLRange(db_utils::DBHelper& h, std::string_view sql, const RowsRangeFunc& fn);
// The first column of the first row made presentable: "" for NULL and for
// no row, flags for one-byte 0/1, text for bytes.
std::pair<std::any, corekit::Error> QueryFirstVal1(db_utils::DBHelper& h, std::string_view sql);

}  // namespace PrjDBUtils
