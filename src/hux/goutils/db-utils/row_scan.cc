#include "hux/goutils/db-utils/row_scan.h"

#include "corekit/format.h"

namespace db_utils {

corekit::Error ScanCountError(size_t columns, size_t dests) {
  return corekit::Errorf("sql: expected %d destination arguments in Scan, not %d", columns, dests);
}

std::pair<std::vector<SqlValue>, corekit::Error> GetRowValues(const SqlRows& rows) {
  const std::vector<std::any>& values = rows.Values();
  if (values.size() != rows.Columns().size()) return {{}, corekit::NewError("sql: Scan called without calling Next")};
  std::vector<SqlValue> out;
  out.reserve(values.size());
  for (const std::any& v : values) out.push_back(SqlValue{v});
  return {std::move(out), {}};
}

std::pair<std::vector<std::vector<SqlValue>>, corekit::Error> ScanRows(SqlRows& rows) {
  std::vector<std::vector<SqlValue>> list;
  list.reserve(static_cast<size_t>(rows.RowCount()));
  while (rows.Next()) {
    auto [values, err] = GetRowValues(rows);
    if (err) return {std::move(list), err};
    list.push_back(std::move(values));
  }
  return {std::move(list), rows.Err()};
}

std::pair<std::any, corekit::Error> GetRowFirstVal1(SqlRows& rows) {
  if (!rows.Next()) return {std::any(), rows.Err()};
  if (rows.Columns().size() != 1) return {std::any(), ScanCountError(rows.Columns().size(), 1)};
  return {rows.Values()[0], {}};
}

}  // namespace db_utils
