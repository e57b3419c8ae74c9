// DBConn: a short-lived connection handle on a shared pool (sql_pool.h)
// that runs statements on the pool or in a transaction of its own, with
// hooks around every statement and the result of the last one. A handle
// made while the process-wide cap exists holds one of its tokens until
// Close (or its destruction), so the number of live handles stays bounded.
//
// A handle belongs to one thread at a time. The cap may be replaced from
// any thread.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/db-utils/rec_update_builder.h"
#include "hux/goutils/db-utils/sql_pool.h"
#include "hux/goutils/db-utils/sql_value.h"
#include "hux/goutils/utils/block_counter.h"

namespace db_utils {

using RowValues = std::vector<SqlValue>;
using RowList = std::vector<RowValues>;
using Columns = std::vector<std::string>;

// (rows affected, the failing or last statement, error).
struct ExecResult {
  int64_t n = 0;
  std::string sql;
  corekit::Error err;
};

// ExecResult with the kind of write: 0 none, 1 update, 2 insert.
struct UpOrInsertResult {
  int kind = 0;
  int64_t n = 0;
  std::string sql;
  corekit::Error err;
};

// Creates a cap of n tokens and makes it the process-wide one; n below 1
// changes nothing. Its Max() bounds the server connections of each
// datasource, all its pools together, from the next pool opened on.
void ConfigDBConnBlock(int32_t n);
// The current cap, or null; its String() is the status text.
std::shared_ptr<utils::BlockCounter> DBConnBlock();

class DBConn {
 public:
  using QueryFunc = std::function<std::pair<SqlRowsPtr, corekit::Error>(std::string_view, const corekit::Args&)>;
  using ExecFunc = std::function<std::pair<SqlResult, corekit::Error>(std::string_view, const corekit::Args&)>;
  using AfterSQLFunc = std::function<void(std::string_view sql, const corekit::Error& err, const corekit::Args& args)>;
  using RewriteSQLFunc = std::function<void(std::string& sql, const corekit::Args& args)>;
  using RowFunc = std::function<bool(const RowValues& values, const corekit::Error& err)>;
  using RowFuncEx =
      std::function<bool(int64_t index, const RowValues& values, const Columns& columns, const corekit::Error& err)>;
  // (step, last result, last row list or null) -> (query?, statement);
  // an empty statement ends the sequence.
  using NextSQLFunc = std::function<std::pair<bool, std::string>(int64_t step, int64_t last, const RowList* rows)>;
  using BatchFailFunc = std::function<bool(int64_t index, const std::string& sql, const corekit::Error& err)>;

  DBConn(SqlDBPtr db, std::string drivername, std::string dbtype);
  ~DBConn();
  DBConn(const DBConn&) = delete;
  DBConn& operator=(const DBConn&) = delete;

  // --- state (db_conn.cc) ---
  void ConfigChangeDNA(ChangeDNARef ref);
  // The item's generation moved on since the handle was opened.
  bool IsClosed() const;
  void Resetfunc();
  const std::string& DriverName() const { return drivername; }
  const std::string& DbType() const { return dbtype; }
  const corekit::Error& LastOperaError() const { return lastOperaErr; }
  corekit::Error Ping();

  // --- transactions ---
  // "Tx already begun!" while one is open: end it first.
  corekit::Error BeginTrans();
  corekit::Error Commit();    // "None tx!" without a transaction
  corekit::Error RollBack();  // "None tx!" without a transaction
  // RollBack when the last statement failed, else Commit; nothing without
  // a transaction.
  corekit::Error AutoDoneTrans();

  // --- statements; arguments fill "?" placeholders as literals ---
  std::pair<SqlRowsPtr, corekit::Error> Query(std::string_view sql, const corekit::Args& args = {});
  std::pair<SqlResult, corekit::Error> Exec(std::string_view sql, const corekit::Args& args = {});
  std::pair<int64_t, corekit::Error> ExecSql(std::string_view sql, const corekit::Args& args = {});
  // "call %s (%s)" (dialect mysql) or "exec %s %s" (mssql) with the values
  // rendered as literals and joined by ","; the name must be an identifier.
  // Returns (rows, statement, error).
  std::tuple<SqlRowsPtr, std::string, corekit::Error> OpenProc(std::string_view name, const corekit::Args& values);

  ExecResult ExecuteBatchSQL(const std::vector<std::string>& sqls);
  ExecResult ExecuteBatchSQLWithTrans(const std::vector<std::string>& sqls);
  // Sum of the successful statements; a failure asks fail (index, trimmed
  // statement, error) whether to go on.
  int64_t ExecuteBatchSQLEx(const BatchFailFunc& fail, const std::vector<std::string>& sqls);
  ExecResult ExecSqlsWithSpliter(std::string_view text, std::string_view sep);

  // Rolls an open transaction back, gives the token back and, when
  // CloseDBFlag is 1, closes the pool.
  corekit::Error Close();

  // --- readers (db_conn_read.cc); every result is closed before return ---
  std::pair<int64_t, corekit::Error> RangeRows(const RowFunc& fn, std::string_view sql,
                                               const corekit::Args& args = {});
  std::pair<int64_t, corekit::Error> RangeRowsEx(const RowFuncEx& fn, std::string_view sql,
                                                 const corekit::Args& args = {});
  std::pair<RowList, corekit::Error> GetRowList(std::string_view sql, const corekit::Args& args = {});
  std::tuple<RowList, Columns, corekit::Error> GetRowListWithColumns(std::string_view sql,
                                                                     const corekit::Args& args = {});
  // Empty values for no row.
  std::pair<RowValues, corekit::Error> GetFirstRow(std::string_view sql, const corekit::Args& args = {});
  std::tuple<RowValues, Columns, corekit::Error> GetFirstRowWithColumns(std::string_view sql,
                                                                        const corekit::Args& args = {});
  std::pair<SqlValue, corekit::Error> GetFirstVal(std::string_view sql, const corekit::Args& args = {});
  std::string GetFirstValAsStr(std::string_view def, std::string_view sql, const corekit::Args& args = {});
  int64_t GetFirstValAsInt64(int64_t def, std::string_view sql, const corekit::Args& args = {});
  std::pair<RowValues, corekit::Error> GetColumnIdxVals(int64_t idx, std::string_view sql,
                                                        const corekit::Args& args = {});
  std::pair<std::vector<std::string>, corekit::Error> GetFirstColAsStringList(std::string_view sql,
                                                                             const corekit::Args& args = {});
  std::pair<std::vector<corekit::Time>, corekit::Error> GetFirstColAsTimeList(std::string_view sql,
                                                                              const corekit::Args& args = {});
  std::pair<std::vector<int64_t>, corekit::Error> GetFirstColAsInt64List(std::string_view sql,
                                                                        const corekit::Args& args = {});
  std::pair<int64_t, corekit::Error> GetRowCount(std::string_view sql, const corekit::Args& args = {});
  std::pair<Columns, corekit::Error> GetColumns(std::string_view sql, const corekit::Args& args = {});
  std::pair<Columns, corekit::Error> GetColumnsByTable(std::string_view table);

  // --- statement sequences, update-or-insert, table checks (db_conn_table.cc) ---
  ExecResult ExecuteNextSQL(const NextSQLFunc& next);
  UpOrInsertResult ExecuteUpOrInsertByDBEx(RecUpdateUpbuilder& b, std::string_view keys, std::string_view table);
  ExecResult ExecuteUpOrInsertByDB(RecUpdateUpbuilder& b, std::string_view keys, std::string_view table);
  ExecResult ExecuteUpOrInsertByRecUp(RecUpdateUpbuilder& b);
  std::pair<int, corekit::Error> CheckTableIsExists(std::string_view table);
  // (failing statement, error); "$rep_table$" in the script is the table.
  std::pair<std::string, corekit::Error> CheckCreateTable2(std::string_view table, std::string_view script);
  corekit::Error CheckCreateTable(std::string_view table, std::string_view script);
  corekit::Error CheckTableFieldIsExists(std::string_view table, std::string_view field);
  std::pair<std::string, corekit::Error> CheckCreateTableField(std::string_view table, std::string_view field,
                                                               std::string_view script);
  std::pair<std::string, corekit::Error> CheckCreateTableField2(std::string_view table, std::string_view field,
                                                                std::string_view fieldType, std::string_view def,
                                                                bool nullable, std::string_view after);

  // Fields in their documented order; callers set the hooks and CloseDBFlag.
  SqlDBPtr db;
  ChangeDNARef dbchangedna;
  int32_t dbdna = 0;
  SqlTxPtr currTx;
  std::string drivername;
  std::string dbtype;
  RowList lastRows;
  corekit::Error lastOperaErr;
  QueryFunc queryfunc;
  ExecFunc execfunc;
  int64_t CloseDBFlag = 1;
  // Above 0, a query reads at most this many rows: a caller that refuses
  // results over a count sets it to that count + 1 (SqlDB::Query).
  int64_t MaxRows = 0;
  AfterSQLFunc OnAfterExecuteSQLFunc;
  RewriteSQLFunc OnExecSQLFunc;
  RewriteSQLFunc OnQrySQLFunc;

 private:
  void onCreate();
  void onTx();
  // Notes the statement on the token, runs it and reports it.
  template <class Route>
  auto runStatement(const Route& route, std::string_view sql, const corekit::Args& args);
};
using DBConnPtr = std::shared_ptr<DBConn>;

// A handle with CloseDBFlag 1 and routes on the pool.
DBConnPtr NewDBConnWithDriverName(SqlDBPtr db, std::string_view drivername, std::string_view dbtype);

// True for a failure of the connection to the server, not one the server
// reported.
bool IsDBError(const corekit::Error& err);

}  // namespace db_utils
