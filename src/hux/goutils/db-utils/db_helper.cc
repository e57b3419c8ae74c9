/*
 * Runs SQL for one datasource over a shared pool that is looked up when first needed. Execute and
 * Query both go through run, which has PrepareDB supply the pool, picks the open transaction or
 * the pool, keeps a failure in lastErr and calls the trace callback. BeginTrans sets tx; Commit,
 * Rollback and AutoDoneTrans clear it. The remaining functions match column names and convert row
 * values into record fields.
 */
#include "hux/goutils/db-utils/db_helper.h"

#include "corekit/format.h"
#include "hux/goutils/db-utils/row_scan.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/utils/text_case.h"

namespace db_utils {
namespace {

corekit::Error NoTx() { return corekit::NewError("尚未开启事务!"); }

}  // namespace

void null_onsqlfunc(const corekit::Error&, std::string_view, const corekit::Args&) {}

// Nothing is opened here: a datasource that cannot be opened shows up as the error of the first
// statement or BeginTrans.
DBHelper NewDBHelperEx(std::string_view datasourceid) {
  DBHelper h;
  h.datasourceid = std::string(datasourceid);
  h.onsqlfunc = null_onsqlfunc;
  return h;
}

corekit::Error DBHelper::PrepareDB() {
  if (db && dnaRef && dnaRef->load() == dna) return {};
  if (tx) return {};  // its statements finish on the transaction's own connection
  auto [pool, item, generation, err] = OpenDBConnWithChangeDNA(datasourceid);
  if (err) return err;
  // Reached only after a successful open, so a failed one leaves the old generation in place and
  // the next call tries again.
  dnaRef = ChangeDNAOf(item);
  dna = generation;
  db = pool;
  return {};
}

corekit::Error DBHelper::BeginTrans() {
  if (auto err = PrepareDB()) return err;
  auto [t, err] = db->Begin();
  if (err) return err;
  tx = t;
  return {};
}

corekit::Error DBHelper::Commit() {
  if (!tx) return NoTx();
  // Moving tx out first ends the transaction for this helper even if the commit fails: later
  // statements go to the pool.
  SqlTxPtr t = std::move(tx);
  return t->Commit();
}

corekit::Error DBHelper::Rollback() {
  if (!tx) return NoTx();
  SqlTxPtr t = std::move(tx);
  return t->Rollback();
}

void DBHelper::AutoDoneTrans() {
  if (!tx) return;
  if (lastErr) {
    Rollback();
  } else {
    Commit();
  }
}

template <class R>
R DBHelper::run(std::string_view sql, const corekit::Args& args) {
  if (auto err = PrepareDB()) {
    // Without a pool the statement is never sent, so lastErr and the trace callback are left out.
    R failed;
    failed.second = err;
    return failed;
  }
  R result;
  // The choice is made at compile time because Query and Exec return different pair types, and
  // only one of them can be assigned to R.
  if constexpr (std::is_same_v<R, std::pair<SqlRowsPtr, corekit::Error>>) {
    result = tx ? tx->Query(sql, args, MaxRows) : db->Query(sql, args, MaxRows);
  } else {
    result = tx ? tx->Exec(sql, args) : db->Exec(sql, args);
  }
  if (result.second) lastErr = result.second;
  // A helper built without NewDBHelperEx has an empty callback, and calling an empty std::function
  // throws.
  if (onsqlfunc) onsqlfunc(result.second, sql, args);
  return result;
}

std::pair<SqlResult, corekit::Error> DBHelper::Execute(std::string_view sql, const corekit::Args& args) {
  return run<std::pair<SqlResult, corekit::Error>>(sql, args);
}

std::pair<int64_t, corekit::Error> DBHelper::ExecuteEx(std::string_view sql, const corekit::Args& args) {
  auto [res, err] = Execute(sql, args);
  if (err) return {0, err};
  return res.RowsAffected();
}

std::pair<SqlRowsPtr, corekit::Error> DBHelper::Query(std::string_view sql, const corekit::Args& args) {
  return run<std::pair<SqlRowsPtr, corekit::Error>>(sql, args);
}

std::pair<ColumnTypes, corekit::Error> DBHelper::GetColumns(std::string_view table) {
  // The name is pasted into the SQL text rather than bound as an argument, so it is checked before
  // the text is built.
  if (auto err = CheckTableName(table)) return {ColumnTypes(), err};
  auto [rows, err] = Query(corekit::Sprintf("select * from %s where 1=0", table));
  if (err) return {ColumnTypes(), err};
  return {rows->ColumnTypes(), {}};
}

std::pair<bool, corekit::Error> DBHelper::Exists(std::string_view sql, const corekit::Args& args) {
  auto [rows, err] = Query(sql, args);
  if (err) return {false, err};
  // Braces evaluate left to right, so Err is read after Next has tried to fetch a row.
  return {rows->Next(), rows->Err()};
}

std::pair<std::string, corekit::Error> DBHelper::GetFirstValAsString(std::string_view sql, std::string_view def,
                                                                     const corekit::Args& args) {
  // One row is all that is wanted: the rest is not read.
  const int64_t cap = MaxRows;
  MaxRows = 1;
  auto [rows, err] = Query(sql, args);
  // Restored before the first return, so a failed query does not leave the helper capped at one
  // row.
  MaxRows = cap;
  if (err) return {std::string(def), err};
  if (!rows->Next()) return {std::string(def), rows->Err()};
  auto [values, scanErr] = GetRowValues(*rows);
  if (scanErr) return {std::string(def), scanErr};
  return {values.empty() ? std::string(def) : values[0].AsString(def), {}};
}

corekit::Error DBHelper::Close() {
  db.reset();
  return {};
}

// The result points into columns, so it must not outlive that vector or a change to its size.
const SqlColumnType* FindColumnByName(const ColumnTypes& columns, std::string_view name) {
  for (const SqlColumnType& c : columns) {
    if (utils::CompareIgnoreCase(c.Name, name) == 0) return &c;
  }
  return nullptr;
}

namespace internal {

bool AssignField(std::string& f, const SqlValue& v) {
  f = v.AsString("");
  return true;
}
bool AssignField(double& f, const SqlValue& v) {
  f = v.AsFloat64(0);
  return true;
}
bool AssignField(float& f, const SqlValue& v) {
  f = static_cast<float>(v.AsFloat64(0));
  return true;
}
bool AssignField(int64_t& f, const SqlValue& v) {
  f = v.AsInt64(0);
  return true;
}
// Where int64_t is long, long long is a distinct type and would otherwise fall to the header's
// template, which leaves the field unchanged.
bool AssignField(long long& f, const SqlValue& v) {
  f = v.AsInt64(0);
  return true;
}
// The cast keeps the low 16 bits: 70000 is stored as 4464.
bool AssignField(int16_t& f, const SqlValue& v) {
  f = static_cast<int16_t>(v.AsInt64(0));
  return true;
}
bool AssignField(int8_t& f, const SqlValue& v) {
  f = static_cast<int8_t>(v.AsInt64(0));
  return true;
}
bool AssignField(uint32_t& f, const SqlValue& v) {
  f = static_cast<uint32_t>(v.AsInt64(0));
  return true;
}
bool AssignField(corekit::Time& f, const SqlValue& v) {
  f = v.AsDateTime(corekit::Time());
  return true;
}

// With the tag field:"user_name" the field Name reads column user_name; an empty tag value counts
// as absent.
std::string_view ColumnOf(std::string_view name, std::string_view tag) {
  std::string_view c = qvsvalue::TagValue(tag, "field");
  if (c.empty()) c = qvsvalue::TagValue(tag, "id");
  return c.empty() ? name : c;
}

}  // namespace internal
}  // namespace db_utils
