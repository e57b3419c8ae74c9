#include "hux/MyProj/PrjDBUtils/json_table_write.h"

#include "corekit/format.h"
#include "hux/goutils/db-utils/sql_ident.h"

namespace PrjDBUtils {
namespace {

using db_utils::ColumnTypes;
using db_utils::SqlColumnType;

// The column text of a member: its text; an object's "newValue", else its
// "value", else its own JSON text. "null" (and an empty GUID) is SQL NULL.
std::any ColumnValue(const wrapper::SuperValue& member, const SqlColumnType& column) {
  std::string text;
  if (member.IsObject()) {
    if (member.Exists("newValue")) {
      text = member.ValueByName("newValue").String();
    } else if (member.Exists("value")) {
      text = member.ValueByName("value").String();
    } else {
      text = member.String();
    }
  } else {
    text = member.String();
  }
  if (column.DatabaseTypeName == "GUID" && text.empty()) text = "null";
  if (text == "null") return std::any();
  return text;
}

// Sets every member that names a column; returns how many.
int64_t SetColumns(db_utils::RecUpdateUpbuilder& b, const wrapper::SuperValue& rec, const ColumnTypes& columns) {
  int64_t n = 0;
  rec.Range([&](std::string_view key, const wrapper::SuperValue& member) {
    if (const SqlColumnType* c = db_utils::FindColumnByName(columns, key)) {
      b.SetValue(c->Name, ColumnValue(member, *c));
      n++;
    }
    return true;
  });
  return n;
}

// A record builder that escapes for the helper's datasource.
db_utils::RecUpdateUpbuilder BuilderFor(const db_utils::DBHelper& h) {
  db_utils::RecUpdateUpbuilder b;
  b.DbType = db_utils::GetDatasourceDBType(h.datasourceid);
  return b;
}

// Calls fn for the record, or for each record of an array, until it fails.
template <class F>
corekit::Error EachRecord(const wrapper::SuperValue& rec, const F& fn) {
  if (!rec.IsArray()) return fn(rec);
  for (int64_t i = 0; i < rec.Length(); i++) {
    if (auto err = fn(rec.ValueByIndex(i))) return err;
  }
  return {};
}

}  // namespace

corekit::Error Insert2DB(db_utils::DBHelper& h, const wrapper::SuperValue& rec, std::string_view table) {
  if (auto err = db_utils::CheckTableName(table)) return err;
  auto [columns, err] = h.GetColumns(table);
  if (err) return err;
  db_utils::RecUpdateUpbuilder b = BuilderFor(h);
  return EachRecord(rec, [&](const wrapper::SuperValue& one) {
    b.Clear();
    SetColumns(b, one, columns);
    return h.Execute(b.BuildInsert(table)).second;
  });
}

std::pair<int64_t, corekit::Error> UpdateDelta2DB(db_utils::DBHelper& h, const ColumnTypes& columns,
                                                  db_utils::RecUpbuilderEx& b, const wrapper::SuperValue& delta) {
  const std::string state = delta.StringByName("RowState", "");
  const wrapper::SuperValue current = delta.ValueByName("Current");
  const wrapper::SuperValue original = delta.ValueByName("Original");
  b.DbType = db_utils::GetDatasourceDBType(h.datasourceid);
  auto setCurrent = [&] {
    current.Range([&](std::string_view key, const wrapper::SuperValue& v) {
      if (const SqlColumnType* c = db_utils::FindColumnByName(columns, key)) b.SetCurrent(c->Name, v.Variant());
      return true;
    });
  };
  auto setOriginal = [&] {
    original.Range([&](std::string_view key, const wrapper::SuperValue& v) {
      if (b.IsKeyField(key)) b.SetOrignal(std::string(key), v.Variant());
      return true;
    });
  };
  std::string sql;
  if (state == "Inserted") {
    if (!current) return {0, {}};
    setCurrent();
    sql = b.BuildInsert();
  } else if (state == "Modified") {
    if (!current || !original) return {0, {}};
    setOriginal();
    setCurrent();
    sql = b.BuildUpdate();
  } else if (state == "Deleted") {
    if (!original) return {0, {}};
    setOriginal();
    sql = b.BuildDel();
  }
  if (sql.empty()) return {0, {}};
  return h.ExecuteEx(sql);
}

std::pair<int64_t, corekit::Error> Update2DBEx(db_utils::DBHelper& h, const wrapper::SuperValue& rec,
                                               std::string_view table, std::string_view keys) {
  if (auto err = db_utils::CheckTableName(table)) return {0, err};
  if (auto err = db_utils::CheckFieldNames(keys)) return {0, err};
  auto [columns, err] = h.GetColumns(table);
  if (err) return {0, err};
  db_utils::RecUpdateUpbuilder b = BuilderFor(h);
  int64_t sum = 0;
  corekit::Error failure = EachRecord(rec, [&](const wrapper::SuperValue& one) -> corekit::Error {
    b.Clear();
    const std::string type = one.StringByName("__type", "");
    if (SetColumns(b, one, columns) == 0) return {};
    std::string sql;
    if (type == "update") {
      sql = b.BuildUpdate(table, keys);
    } else if (type == "insert") {
      sql = b.BuildInsert(table);
    } else if (type == "delete") {
      sql = b.BuildDelete(table, keys);
    } else {
      const std::string cond = b.BuildWhere(keys);
      bool found = false;
      if (!cond.empty()) found = h.Exists(corekit::Sprintf("select 1 from %s where %s", table, cond)).first;
      sql = found ? b.BuildUpdate(table, keys) : b.BuildInsert(table);
      if (sql.empty()) return {};
    }
    auto [n, execErr] = h.ExecuteEx(sql);
    if (execErr) return execErr;
    sum += n;
    return {};
  });
  return {sum, failure};
}

void CheckSetUpdateVal2(db_utils::RecUpdateUpbuilder& b, const wrapper::SuperValue& rec, std::string_view field,
                        std::string_view srckey) {
  std::any v = rec.VarByName(srckey.empty() ? field : srckey);
  if (v.has_value()) b.SetValue(std::string(field), std::move(v));
}

}  // namespace PrjDBUtils
