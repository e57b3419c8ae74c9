/*
 * Writes the head and the rows of a table backup as text to the configured stream, turning each
 * value into JSON on its own; WriteTable has to come before the rows of its table.
 */
#include "hux/goutils/db-utils/data_backup.h"

#include "corekit/json_builder_core.h"
#include "hux/goutils/db-utils/sql_ident.h"

namespace db_utils {

void DataBackup::WriteTable(std::string_view table, std::string_view keyfields,
                            const std::vector<std::string>& columns) {
  // Without a configured writer the call does nothing.
  if (writer == nullptr) return;
  *writer << table << "," << LowerName(keyfields) << "\r\n";
  for (size_t i = 0; i < columns.size(); i++) {
    if (i > 0) *writer << ",";
    *writer << LowerName(columns[i]);
  }
  *writer << "\r\n";
}

void DataBackup::WriteRow(const std::vector<SqlValue>& values) {
  if (writer == nullptr) return;
  *writer << "[";
  for (size_t i = 0; i < values.size(); i++) {
    if (i > 0) *writer << ",";
    *writer << corekit::json_detail::ToJSONValString(values[i].AsVar(std::any()));
  }
  *writer << "]\r\n";
}

}  // namespace db_utils
