#include "hux/MyProj/PrjDBUtils/rows_json.h"

#include "corekit/bytes.h"
#include "hux/goutils/db-utils/row_scan.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/utils/time_helpers.h"

namespace PrjDBUtils {
namespace {

corekit::Error FewerColumns() { return corekit::NewError("columns is less than row"); }

void WriteBytes(wrapper::SuperValue& target, std::string_view name, std::string_view b) {
  if (b.size() == 1 && static_cast<unsigned char>(b[0]) <= 1) {
    target.SetKeyBool(name, b[0] == 1);
  } else {
    target.SetKeyString(name, b);
  }
}

void WriteMember(wrapper::SuperValue& target, std::string_view name, const std::any& v) {
  if (!v.has_value()) return;
  if (const auto* b = std::any_cast<corekit::Bytes>(&v)) {
    WriteBytes(target, name, b->view());
  } else if (const auto* t = std::any_cast<corekit::Time>(&v)) {
    target.SetKeyString(name, utils::DateTimeString3(*t));
  } else {
    target.SetKeyValue(name, v);
  }
}

std::string MemberName(const std::string& column, bool lower) {
  return lower ? db_utils::LowerName(column) : column;
}

}  // namespace

void Row2JSON(wrapper::SuperValue& target, const RowValues& row, bool lower, const Columns& columns) {
  for (size_t i = 0; i < row.size() && i < columns.size(); i++) {
    WriteMember(target, MemberName(columns[i], lower), row[i].Value);
  }
}

corekit::Error JsonCopyFromRowAndColumnWithCb0(wrapper::SuperValue& target, const RowValues& row,
                                               const Columns& columns, const TPreProcessRecCB& cb, bool lower) {
  if (columns.size() < row.size()) return FewerColumns();
  for (size_t i = 0; i < row.size(); i++) {
    std::string name = MemberName(columns[i], lower);
    if (!cb) {
      WriteMember(target, name, row[i].Value);
      continue;
    }
    SqlValue value = row[i];
    bool handled = false;
    cb(target, name, value, row, handled);
    if (!handled) WriteMember(target, name, value.Value);
  }
  return {};
}

void RawRow2JSON(wrapper::SuperValue& target, const db_utils::SqlRows& rows, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); i++) {
    if (rows.IsNull(i)) continue;
    if (rows.IsTime(i)) {
      WriteMember(target, names[i], rows.Value(i));
    } else {
      WriteBytes(target, names[i], rows.Text(i));
    }
  }
}

corekit::Error JsonCopyFromRowAndColumnWithCb3(wrapper::SuperValue& target, const RowList& rows,
                                               const Columns& columns, const TPreProcessRecCB& cb, bool lower) {
  if (rows.empty()) return {};
  if (rows[0].size() > columns.size()) return FewerColumns();
  return JsonCopyFromRowAndColumnWithCb0(target, rows[0], columns, cb, lower);
}

corekit::Error JsonCopyFromRowsAndColumnWithCb3Ex(wrapper::SuperValue& target, const RowList& rows,
                                                  const Columns& columns, const TPreProcessRecCB& cb, bool lower) {
  if (rows.empty()) return {};
  if (rows[0].size() > columns.size()) return FewerColumns();
  for (const RowValues& row : rows) {
    wrapper::SuperValue obj = target.AppendObject();
    JsonCopyFromRowAndColumnWithCb0(obj, row, columns, cb, lower);
  }
  return {};
}

corekit::Error RowsRange(db_utils::SqlRows& rows, const RowsRangeFunc& fn) {
  RowValues values(rows.Columns().size());
  corekit::Error last;
  for (int64_t n = 1; rows.Next(); n++) {
    const auto& raw = rows.Values();
    last = raw.size() == values.size() ? corekit::Error() : db_utils::ScanCountError(raw.size(), values.size());
    for (size_t i = 0; i < values.size(); i++) values[i].Value = last ? std::any() : raw[i];
    if (!fn(n, values, last)) break;
  }
  return last;
}

corekit::Error Rows2SV(db_utils::SqlRows& rows, wrapper::SuperValue& target, bool lower) {
  const Columns& columns = rows.Columns();
  corekit::Error failure;
  RowsRange(rows, [&](int64_t, const RowValues& values, const corekit::Error& err) {
    if (err) {
      failure = err;
      return false;
    }
    if (target.IsArray()) {
      wrapper::SuperValue obj = target.AppendObject();
      Row2JSON(obj, values, lower, columns);
    } else {
      Row2JSON(target, values, lower, columns);
    }
    return true;
  });
  return failure;
}

corekit::Error QuerySQLRange(db_utils::DBHelper& h, std::string_view sql, const RowsRangeFunc& fn) {
  auto [rows, err] = h.Query(sql);
  if (err) return err;
  corekit::Error scanErr = RowsRange(*rows, fn);
  rows->Close();
  return scanErr;
}

std::pair<std::any, corekit::Error> QueryFirstVal1(db_utils::DBHelper& h, std::string_view sql) {
  auto [rows, err] = h.Query(sql);
  if (err) return {std::any(), err};
  auto [v, scanErr] = db_utils::GetRowFirstVal1(*rows);
  if (scanErr) return {std::any(), {}};
  if (!v.has_value()) return {std::string(), {}};
  return {SqlValue{v}.AsVar(std::any()), {}};
}

}  // namespace PrjDBUtils
