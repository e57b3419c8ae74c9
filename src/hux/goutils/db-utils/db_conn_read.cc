// The readers of DBConn: every result is read through Query (hooks, last
// error, token text) and closed before the reader returns.
#include <functional>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/goutils/db-utils/row_scan.h"
#include "hux/goutils/db-utils/sql_ident.h"

namespace db_utils {
namespace {

// Room set aside before the first row of a single-column list, so that lists up to 1024 long grow
// without moving their elements; longer ones still grow as usual.
constexpr size_t kListReserve = 1024;

// Words a failure by column index and name; the index counts from 0, and the readers below, which
// take one column only, pass 0.
corekit::Error ScanError(size_t col, const std::string& name, std::string_view what) {
  return corekit::Errorf("sql: Scan error on column index %d, name %q: %s", col, name, what);
}

// Scans the only column of every row with scan (value -> converted or a
// failure text).
template <class T>
std::pair<std::vector<T>, corekit::Error> FirstColumnList(
    DBConn& c, std::string_view sql, const corekit::Args& args,
    const std::function<std::pair<T, std::string>(const std::any&)>& scan) {
  // On failure the values converted so far go back together with the error, so a caller must check
  // the error before it trusts the length of the list.
  std::vector<T> out;
  auto [rows, err] = c.Query(sql, args);
  if (err) return {std::move(out), err};
  out.reserve(kListReserve);
  while (rows->Next()) {
    // The width is checked per row, so a result without rows passes whatever its columns are. With
    // rows, "select id, name" fails on the first one with a count of 2 against 1.
    if (rows->Columns().size() != 1) return {std::move(out), ScanCountError(rows->Columns().size(), 1)};
    const std::any& v = rows->Values()[0];
    // NULL is refused here, ahead of scan, because T has no way to show it; one NULL ends the
    // whole read.
    if (!v.has_value()) return {std::move(out), ScanError(0, rows->Columns()[0], "converting NULL is unsupported")};
    auto [value, failure] = scan(v);
    if (!failure.empty()) return {std::move(out), ScanError(0, rows->Columns()[0], failure)};
    out.push_back(std::move(value));
  }
  // Next also returns false when reading breaks off, so Err tells a complete list from a cut one.
  return {std::move(out), rows->Err()};
}

// Bytes are returned as they are; other types go through the text form of SqlValue, with "" as its
// default.
std::string BytesText(const std::any& v) {
  if (auto* b = std::any_cast<corekit::Bytes>(&v)) return b->str();
  return SqlValue{v}.AsString("");
}

}  // namespace

// Hands rows to fn one at a time while the result is still open. A row that fails to scan is
// handed over too, with its error, and fn decides whether to go on. The count includes the row at
// which fn returned false.
std::pair<int64_t, corekit::Error> DBConn::RangeRows(const RowFunc& fn, std::string_view sql,
                                                     const corekit::Args& args) {
  auto [rows, err] = Query(sql, args);
  if (err) return {0, err};
  int64_t n = 0;
  while (rows->Next()) {
    auto [values, scanErr] = GetRowValues(*rows);
    n++;
    if (!fn(values, scanErr)) break;
  }
  return {n, {}};
}

// Loads the whole result before the first call of fn, unlike RangeRows. A scan failure therefore
// returns 0 without calling fn, and the error fn receives is empty in each call. The index counts
// from 0, the returned number from 1: stopping at index 1 returns 2.
std::pair<int64_t, corekit::Error> DBConn::RangeRowsEx(const RowFuncEx& fn, std::string_view sql,
                                                       const corekit::Args& args) {
  auto [list, columns, err] = GetRowListWithColumns(sql, args);
  if (err) return {0, err};
  int64_t n = 0;
  for (size_t i = 0; i < list.size(); i++) {
    n++;
    if (!fn(static_cast<int64_t>(i), list[i], columns, {})) break;
  }
  return {n, {}};
}

// Rows and columns are returned even with a scan error, so the error has to be checked first.
// lastRows is left alone here; GetRowList sets it.
std::tuple<RowList, Columns, corekit::Error> DBConn::GetRowListWithColumns(std::string_view sql,
                                                                           const corekit::Args& args) {
  auto [rows, err] = Query(sql, args);
  if (err) return {RowList(), Columns(), err};
  auto [list, scanErr] = ScanRows(*rows);
  return {std::move(list), rows->Columns(), scanErr};
}

std::pair<RowList, corekit::Error> DBConn::GetRowList(std::string_view sql, const corekit::Args& args) {
  auto [list, columns, err] = GetRowListWithColumns(sql, args);
  // Keeps a copy, since the list itself is moved out to the caller. A failed read leaves the rows
  // of the previous success in place.
  if (!err) lastRows = list;
  return {std::move(list), err};
}

std::tuple<RowValues, Columns, corekit::Error> DBConn::GetFirstRowWithColumns(std::string_view sql,
                                                                              const corekit::Args& args) {
  // Only the first row is wanted: a long result is not read to its end.
  const int64_t bound = MaxRows;
  // MaxRows is the only way to pass Query a bound, so the caller's value is swapped out for this
  // one call.
  MaxRows = 1;
  auto [rows, err] = Query(sql, args);
  // Restored before the error check, so that a failed query does not leave the handle limited to
  // one row.
  MaxRows = bound;
  if (err) return {RowValues(), Columns(), err};
  // No row and a failed read both land here; only the error differs, and the column names are
  // returned either way.
  if (!rows->Next()) return {RowValues(), rows->Columns(), rows->Err()};
  auto [values, scanErr] = GetRowValues(*rows);
  if (scanErr) return {RowValues(), rows->Columns(), scanErr};
  return {std::move(values), rows->Columns(), {}};
}

std::pair<RowValues, corekit::Error> DBConn::GetFirstRow(std::string_view sql, const corekit::Args& args) {
  auto [values, columns, err] = GetFirstRowWithColumns(sql, args);
  return {std::move(values), err};
}

std::pair<SqlValue, corekit::Error> DBConn::GetFirstVal(std::string_view sql, const corekit::Args& args) {
  auto [values, err] = GetFirstRow(sql, args);
  // No row gives an empty SqlValue and no error, so a caller who must tell it from a NULL in the
  // first column needs GetFirstRow.
  if (err || values.empty()) return {SqlValue(), err};
  return {values[0], {}};
}

// The error is swallowed: def stands for a failed statement as well as for a missing value.
// LastOperaError is where a failed statement can still be seen.
std::string DBConn::GetFirstValAsStr(std::string_view def, std::string_view sql, const corekit::Args& args) {
  auto [v, err] = GetFirstVal(sql, args);
  if (err) return std::string(def);
  return v.AsString(def);
}

int64_t DBConn::GetFirstValAsInt64(int64_t def, std::string_view sql, const corekit::Args& args) {
  auto [v, err] = GetFirstVal(sql, args);
  if (err) return def;
  return v.AsInt64(def);
}

std::pair<RowValues, corekit::Error> DBConn::GetColumnIdxVals(int64_t idx, std::string_view sql,
                                                              const corekit::Args& args) {
  RowValues out;
  auto [rows, err] = Query(sql, args);
  if (err) return {std::move(out), err};
  while (rows->Next()) {
    // Tested before the cast result is used as an index; a negative idx would otherwise turn into
    // a huge size_t. The test runs per row, so an empty result gives an empty list and no error
    // for any idx.
    if (idx < 0 || static_cast<size_t>(idx) >= rows->Columns().size()) {
      return {std::move(out), corekit::Errorf("column index %d out of range [0,%d)", idx, rows->Columns().size())};
    }
    out.push_back(SqlValue{rows->Values()[idx]});
  }
  return {std::move(out), rows->Err()};
}

std::pair<std::vector<std::string>, corekit::Error> DBConn::GetFirstColAsStringList(std::string_view sql,
                                                                                   const corekit::Args& args) {
  return FirstColumnList<std::string>(*this, sql, args, [](const std::any& v) {
    return std::pair<std::string, std::string>(BytesText(v), "");
  });
}

std::pair<std::vector<corekit::Time>, corekit::Error> DBConn::GetFirstColAsTimeList(std::string_view sql,
                                                                                    const corekit::Args& args) {
  return FirstColumnList<corekit::Time>(*this, sql, args, [](const std::any& v) {
    // Only a value the driver already delivered as a Time is taken; text is not parsed.
    if (auto* t = std::any_cast<corekit::Time>(&v)) return std::pair<corekit::Time, std::string>(*t, "");
    return std::pair<corekit::Time, std::string>({}, "converting bytes to a time is unsupported");
  });
}

std::pair<std::vector<int64_t>, corekit::Error> DBConn::GetFirstColAsInt64List(std::string_view sql,
                                                                              const corekit::Args& args) {
  return FirstColumnList<int64_t>(*this, sql, args, [](const std::any& v) {
    // Numbers take the way through text, so an integer and the bytes "12" both give 12, while
    // "abc" fails and ends the list.
    if (auto n = corekit::ParseInt64(BytesText(v), 10)) return std::pair<int64_t, std::string>(*n, "");
    return std::pair<int64_t, std::string>(0, corekit::Sprintf("converting %q to an int64 failed", BytesText(v)));
  });
}

// Counts by stepping through the rows without converting them. A MaxRows above 0 bounds the count
// too, and "select count(*)" yields 1, its single row.
std::pair<int64_t, corekit::Error> DBConn::GetRowCount(std::string_view sql, const corekit::Args& args) {
  auto [rows, err] = Query(sql, args);
  if (err) return {0, err};
  int64_t n = 0;
  while (rows->Next()) n++;
  return {n, rows->Err()};
}

std::pair<Columns, corekit::Error> DBConn::GetColumns(std::string_view sql, const corekit::Args& args) {
  auto [rows, err] = Query(sql, args);
  if (err) return {Columns(), err};
  // The names are known without a call of Next, so an empty result still has its columns.
  return {rows->Columns(), {}};
}

std::pair<Columns, corekit::Error> DBConn::GetColumnsByTable(std::string_view table) {
  // The name is pasted into the statement text, where a placeholder cannot stand, so it must pass
  // the check first. The condition 1=0 then yields the columns and no rows.
  if (auto err = CheckTableName(table)) return {Columns(), err};
  return GetColumns(corekit::Sprintf("select * from %s where 1=0", table));
}

}  // namespace db_utils
