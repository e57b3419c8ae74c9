// JSON records into INSERT, UPDATE and DELETE statements on one table
// through a DBHelper: plain inserts, dataset delta records ("RowState",
// "Current", "Original") and records marked with "__type". Only members
// that name a column of the table (ignoring case) are written, under the
// column's own name; values are escaped for the datasource's dialect and
// table names must be identifiers ("非法的表名[%s]"). One thread per
// DBHelper and builder.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/db-utils/db_helper.h"
#include "hux/goutils/db-utils/rec_update_builder.h"

namespace PrjDBUtils {

// The record, or each record of an array; the first failure stops.
corekit::Error Insert2DB(db_utils::DBHelper& h, const wrapper::SuperValue& rec, std::string_view table);
// (rows affected, error); the builder is prepared for this one record.
std::pair<int64_t, corekit::Error> UpdateDelta2DB(db_utils::DBHelper& h, const db_utils::ColumnTypes& columns,
                                                  db_utils::RecUpbuilderEx& b, const wrapper::SuperValue& delta);
// "__type" "update", "insert" or "delete", else insert or update by a probe
// of the keys; (summed rows, first error).
std::pair<int64_t, corekit::Error> Update2DBEx(db_utils::DBHelper& h, const wrapper::SuperValue& rec,
                                               std::string_view table, std::string_view keys);
// Sets the record's value under srckey (or field when srckey is empty) on
// the builder as field, when there is one.
void CheckSetUpdateVal2(db_utils::RecUpdateUpbuilder& b, const wrapper::SuperValue& rec, std::string_view field,
                        std::string_view srckey);

}  // namespace PrjDBUtils
