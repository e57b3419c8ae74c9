// DBHelper: the light accessor of one datasource's shared pool: it opens
// the pool on first use (and again after the datasource was reconfigured),
// runs statements and transactions, and reports every statement to a trace
// callback. It takes no token of the cap on connection handles. One thread
// at a time.
//
// Also: FindColumnByName over column descriptions, and AssignObjFromRec,
// which fills a record with a field table (qvsvalue/field_table.h) from a
// row by column names.
#pragma once

#include <any>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/goutils/db-utils/sql_pool.h"
#include "hux/goutils/db-utils/sql_value.h"
#include "qvsvalue/field_table.h"

namespace db_utils {

using ColumnTypes = std::vector<SqlColumnType>;

class DBHelper {
 public:
  using TraceFunc = std::function<void(const corekit::Error& err, std::string_view sql, const corekit::Args& args)>;

  corekit::Error PrepareDB();
  corekit::Error BeginTrans();
  corekit::Error Commit();    // "尚未开启事务!" without a transaction
  corekit::Error Rollback();  // "尚未开启事务!" without a transaction
  // Rollback when any statement since creation failed, else Commit.
  void AutoDoneTrans();
  std::pair<SqlResult, corekit::Error> Execute(std::string_view sql, const corekit::Args& args = {});
  std::pair<int64_t, corekit::Error> ExecuteEx(std::string_view sql, const corekit::Args& args = {});
  std::pair<SqlRowsPtr, corekit::Error> Query(std::string_view sql, const corekit::Args& args = {});
  // The columns of "select * from %s where 1=0"; the table must be an
  // identifier.
  std::pair<ColumnTypes, corekit::Error> GetColumns(std::string_view table);
  std::pair<bool, corekit::Error> Exists(std::string_view sql, const corekit::Args& args = {});
  std::pair<std::string, corekit::Error> GetFirstValAsString(std::string_view sql, std::string_view def,
                                                             const corekit::Args& args = {});
  // Forgets the pool (which stays open for others).
  corekit::Error Close();

  std::string datasourceid;
  ChangeDNARef dnaRef;
  int32_t dna = 0;
  SqlDBPtr db;
  SqlTxPtr tx;
  corekit::Error lastErr;  // kept by later successes
  TraceFunc onsqlfunc;
  // Above 0, a query reads at most this many rows (SqlDB::Query).
  int64_t MaxRows = 0;

 private:
  // Statements go to the open transaction, else to the pool.
  template <class R>
  R run(std::string_view sql, const corekit::Args& args);
};

void null_onsqlfunc(const corekit::Error& err, std::string_view sql, const corekit::Args& args);
DBHelper NewDBHelperEx(std::string_view datasourceid);

// The first description whose name equals name ignoring case, or null.
const SqlColumnType* FindColumnByName(const ColumnTypes& columns, std::string_view name);

namespace internal {

// Sets one field of a kind AssignObjFromRec fills from v; false for kinds
// it leaves alone.
bool AssignField(std::string& f, const SqlValue& v);
bool AssignField(double& f, const SqlValue& v);
bool AssignField(float& f, const SqlValue& v);
bool AssignField(int64_t& f, const SqlValue& v);
bool AssignField(long long& f, const SqlValue& v);
bool AssignField(int16_t& f, const SqlValue& v);
bool AssignField(int8_t& f, const SqlValue& v);
bool AssignField(uint32_t& f, const SqlValue& v);
bool AssignField(corekit::Time& f, const SqlValue& v);
template <class T>
bool AssignField(T&, const SqlValue&) {
  return false;
}

template <class T>
const char* KindName() {
  if constexpr (std::is_same_v<T, int32_t>) return "int32";
  if constexpr (std::is_same_v<T, uint8_t>) return "uint8";
  if constexpr (std::is_same_v<T, uint16_t>) return "uint16";
  if constexpr (std::is_same_v<T, uint64_t>) return "uint64";
  if constexpr (std::is_same_v<T, bool>) return "bool";
  return typeid(T).name();
}

// The column name of a field: its tag "field", else its tag "id", else its
// own name.
std::string_view ColumnOf(std::string_view name, std::string_view tag);

}  // namespace internal

// Fills rec's fields from the row, each from the first column (exact
// name) its column name matches: text, floats, int8/int16/int64 and uint32
// fields, and times (zero by default). Other kinds stay unchanged with
// "unkown type:%v" on standard error.
template <qvsvalue::HasFieldTable R>
corekit::Error AssignObjFromRec(R* rec, const std::vector<SqlValue>& row, const std::vector<std::string>& columns) {
  if (rec == nullptr) return corekit::NewError("obj必须为结构体指针");
  qvsvalue::ForEachField<R>([&](const auto& d) {
    const std::string_view column = internal::ColumnOf(d.name, d.tag);
    size_t i = 0;
    while (i < columns.size() && columns[i] != column) i++;
    if (i == columns.size() || i >= row.size()) return false;
    using M = typename std::remove_cvref_t<decltype(d)>::Member;
    if (!internal::AssignField(d.Of(*rec), row[i])) std::fprintf(stderr, "unkown type:%s", internal::KindName<M>());
    return false;
  });
  return {};
}

}  // namespace db_utils
