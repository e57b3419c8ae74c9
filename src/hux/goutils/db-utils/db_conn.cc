/*
 * Runs SQL for a handle that works either on a shared pool or inside one open transaction. Query
 * and Exec go through two stored functions: onCreate points them at the pool, onTx at the
 * transaction, and BeginTrans, Commit and RollBack switch between them. The procedure and batch
 * helpers build on these two, so the hooks and the last error apply there as well. The configured
 * connection cap is process-wide and kept apart from the handles.
 */
#include "hux/goutils/db-utils/db_conn.h"

#include <limits>
#include <mutex>

#include "corekit/format.h"
#include "corekit/text_split.h"
#include "corekit/text_trim.h"
#include "corekit/time_text.h"
#include "hux/goutils/db-utils/mysql_conn.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/db-utils/sql_literal.h"

namespace db_utils {
namespace {

struct Cap {
  std::mutex mu;
  std::shared_ptr<utils::BlockCounter> counter;  // guarded by mu
};

// Never destroyed, so it stays usable while other statics are torn down at exit.
Cap& TheCap() {
  static Cap& c = *new Cap;
  return c;
}

corekit::Error NoneTx() { return corekit::NewError("None tx!"); }
corekit::Error TxOpen() { return corekit::NewError("Tx already begun!"); }

}  // namespace

// A value below 1 leaves the cap as it was. Otherwise the counter is replaced, not resized:
// whoever already holds the old one keeps its old maximum.
void ConfigDBConnBlock(int32_t n) {
  if (n < 1) return;
  auto counter = utils::NewBlockCounter(n);
  Cap& c = TheCap();
  std::lock_guard<std::mutex> lock(c.mu);
  c.counter = std::move(counter);
}

std::shared_ptr<utils::BlockCounter> DBConnBlock() {
  Cap& c = TheCap();
  std::lock_guard<std::mutex> lock(c.mu);
  return c.counter;
}

bool IsDBError(const corekit::Error& err) { return err && IsNetworkErrorCode(err.Code()); }

DBConnPtr NewDBConnWithDriverName(SqlDBPtr db, std::string_view drivername, std::string_view dbtype) {
  // The bound on connections is the pool's, per datasource: a handle takes
  // no process-wide slot, so one busy plugin cannot make others wait.
  return std::make_shared<DBConn>(std::move(db), std::string(drivername), std::string(dbtype));
}

DBConn::DBConn(SqlDBPtr pool, std::string driver, std::string dialect)
    : db(std::move(pool)), drivername(std::move(driver)), dbtype(std::move(dialect)) {
  onCreate();
}

// The token goes back also when the owner forgot to close.
DBConn::~DBConn() { Close(); }

// The functions read db, the hooks and MaxRows at each call, so later changes to them apply
// without another onCreate. The hook runs before the check for a pool and so sees the statement
// even when there is none.
void DBConn::onCreate() {
  queryfunc = [this](std::string_view sql, const corekit::Args& args) {
    std::string text(sql);
    if (OnQrySQLFunc) OnQrySQLFunc(text, args);
    if (!db) return std::pair<SqlRowsPtr, corekit::Error>(nullptr, ErrDBClosed());
    return db->Query(text, args, MaxRows);
  };
  execfunc = [this](std::string_view sql, const corekit::Args& args) {
    std::string text(sql);
    if (OnExecSQLFunc) OnExecSQLFunc(text, args);
    if (!db) return std::pair<SqlResult, corekit::Error>({}, ErrDBClosed());
    return db->Exec(text, args);
  };
}

void DBConn::onTx() {
  // Captured by value, so the functions hold their own reference to the transaction until onCreate
  // replaces them.
  SqlTxPtr tx = currTx;
  queryfunc = [this, tx](std::string_view sql, const corekit::Args& args) {
    std::string text(sql);
    if (OnQrySQLFunc) OnQrySQLFunc(text, args);
    return tx->Query(text, args, MaxRows);
  };
  execfunc = [this, tx](std::string_view sql, const corekit::Args& args) {
    std::string text(sql);
    if (OnExecSQLFunc) OnExecSQLFunc(text, args);
    return tx->Exec(text, args);
  };
}

void DBConn::ConfigChangeDNA(ChangeDNARef ref) {
  dbchangedna = std::move(ref);
  // Remembers the generation at this moment. If it is 4 here and a reset raises it to 5, IsClosed
  // turns true; without a counter it stays false.
  dbdna = dbchangedna ? dbchangedna->load() : 0;
}

bool DBConn::IsClosed() const { return dbchangedna && dbchangedna->load() != dbdna; }

void DBConn::Resetfunc() { onCreate(); }

corekit::Error DBConn::Ping() { return db ? db->Ping() : ErrDBClosed(); }

corekit::Error DBConn::BeginTrans() {
  // Replacing an open transaction would roll it back behind its owner.
  if (currTx) return TxOpen();
  if (!db) return ErrDBClosed();
  auto [tx, err] = db->Begin();
  if (err) return err;
  // Must be set before onTx, which copies it.
  currTx = tx;
  onTx();
  return {};
}

corekit::Error DBConn::Commit() {
  onCreate();
  if (!currTx) return NoneTx();
  // Moving out clears currTx even if the commit then fails, so the handle can begin again and a
  // second Commit gets "None tx!".
  SqlTxPtr tx = std::move(currTx);
  return tx->Commit();
}

corekit::Error DBConn::RollBack() {
  onCreate();
  if (!currTx) return NoneTx();
  SqlTxPtr tx = std::move(currTx);
  return tx->Rollback();
}

corekit::Error DBConn::AutoDoneTrans() {
  if (!currTx) return {};
  // The latest statement alone decides, through the error that runStatement stored.
  return lastOperaErr ? RollBack() : Commit();
}

template <class Route>
auto DBConn::runStatement(const Route& route, std::string_view sql, const corekit::Args& args) {
  auto result = route(sql, args);
  // Stored before the hook runs, and overwritten by a success too.
  lastOperaErr = result.second;
  if (OnAfterExecuteSQLFunc) OnAfterExecuteSQLFunc(sql, result.second, args);
  return result;
}

std::pair<SqlRowsPtr, corekit::Error> DBConn::Query(std::string_view sql, const corekit::Args& args) {
  return runStatement(queryfunc, sql, args);
}

std::pair<SqlResult, corekit::Error> DBConn::Exec(std::string_view sql, const corekit::Args& args) {
  return runStatement(execfunc, sql, args);
}

std::pair<int64_t, corekit::Error> DBConn::ExecSql(std::string_view sql, const corekit::Args& args) {
  auto [res, err] = Exec(sql, args);
  if (err) return {0, err};
  return res.RowsAffected();
}

// Values are written into the text as literals of the dialect, not passed as arguments. Two values
// rendered as 7 and 8 give "call p (7,8)" for mysql and "exec p 7,8" for mssql.
std::tuple<SqlRowsPtr, std::string, corekit::Error> DBConn::OpenProc(std::string_view name,
                                                                     const corekit::Args& values) {
  std::string argText;
  for (const std::any& v : values) {
    if (!argText.empty()) argText += ",";
    argText += ToSQLValEx(v, dbtype);
  }
  std::string sql;
  if (dbtype == "mysql") {
    sql = corekit::Sprintf("call %s (%s)", name, argText);
  } else if (dbtype == kDBTypeMSSQL) {
    sql = corekit::Sprintf("exec %s %s", name, argText);
  } else {
    return {nullptr, "", corekit::Errorf("unkown drivername:%s for DBConn.OpenProc %s %s", dbtype, name, argText)};
  }
  // The name stands unquoted in the text, so it has to pass before anything is sent.
  if (auto err = CheckTableName(name)) return {nullptr, "", err};
  auto [rows, err] = Query(sql);
  return {std::move(rows), sql, err};
}

ExecResult DBConn::ExecuteBatchSQL(const std::vector<std::string>& sqls) {
  int64_t sum = 0;
  for (const std::string& raw : sqls) {
    std::string sql = corekit::Trim(raw);
    if (sql.empty()) continue;
    auto [n, err] = ExecSql(sql);
    // The sum so far is given up: after 2 and 3 rows, a failing third statement returns -1 and its
    // trimmed text.
    if (err) return {-1, sql, err};
    sum += n;
  }
  return {sum, "", {}};
}

ExecResult DBConn::ExecuteBatchSQLWithTrans(const std::vector<std::string>& sqls) {
  // Fails without running anything when a transaction is already open.
  if (auto err = BeginTrans()) return {-1, "", err};
  ExecResult r = ExecuteBatchSQL(sqls);
  if (r.err) {
    RollBack();
  } else {
    Commit();
  }
  return r;
}

int64_t DBConn::ExecuteBatchSQLEx(const BatchFailFunc& fail, const std::vector<std::string>& sqls) {
  int64_t sum = 0;
  for (size_t i = 0; i < sqls.size(); i++) {
    std::string sql = corekit::Trim(sqls[i]);
    if (sql.empty()) continue;
    auto [n, err] = ExecSql(sql);
    if (!err) {
      // Without a callback, failures are skipped; with one, returning false stops the run. The
      // index counts blank entries too, so in {"", "x"} a failing "x" is reported as 1.
      sum += n;
    } else if (fail && !fail(static_cast<int64_t>(i), sql, err)) {
      break;
    }
  }
  return sum;
}

ExecResult DBConn::ExecSqlsWithSpliter(std::string_view text, std::string_view sep) {
  std::vector<std::string> pieces;
  for (std::string_view piece : corekit::SplitN(text, sep, std::numeric_limits<int>::max())) {
    pieces.emplace_back(piece);
  }
  return ExecuteBatchSQL(pieces);
}

corekit::Error DBConn::Close() {
  // Comes before the pool is closed, so an unfinished transaction is rolled back. The pool itself
  // is closed only when CloseDBFlag is 1, since other handles may share it.
  if (currTx) RollBack();
  if (CloseDBFlag == 1 && db) return db->Close();
  return {};
}

}  // namespace db_utils
