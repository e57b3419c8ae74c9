// The pool of MySQL connections behind a datasource: statements borrow a
// connection, run and give it back; at most maxOpen connections are open
// at once, or as many as the budget the pool shares with the other pools
// of its datasource allows (conn_budget.h). A statement that finds none
// free waits up to maxWait, then fails; when the connection text's
// maxWaiters statements of the budget wait already, it fails at once, so
// that a slow server holds few threads. At most maxIdle connections are
// idle, each for at most maxIdleTime.
// A connection given back is reset first (mysql_reset_connection, then
// the pool's own session settings), so nothing a statement set (autocommit,
// variables, an open transaction) reaches the next; one whose reset fails
// is closed. Connections are made on demand, so opening a pool only parses
// its connection text.
// Thread-safe; a transaction belongs to one thread at a time.
//
// Closing a pool closes its idle connections; later statements, and
// statements of pools already closed, fail with "sql: database is closed".
// A transaction keeps its own connection until it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "hux/goutils/db-utils/conn_budget.h"
#include "hux/goutils/db-utils/mysql_conn.h"
#include "hux/goutils/db-utils/mysql_dsn.h"
#include "hux/goutils/db-utils/sql_rows.h"

namespace db_utils {

class SqlTx;
using SqlTxPtr = std::shared_ptr<SqlTx>;

struct SqlPoolSettings {
  // Sessions run with NO_BACKSLASH_ESCAPES: the quote-only escaping of the
  // "mssql" dialect is then the right one.
  bool noBackslashEscapes = false;
  // Enough for the statements that run at once: a connection given back
  // beyond it is closed, and the next statement pays for a new one.
  int64_t maxIdle = 2;
  // An idle connection older than this is closed (zero: kept for ever), so
  // a pool that is no longer used gives its server connections back.
  std::chrono::steady_clock::duration maxIdleTime{};
  // Server connections at once: the server's own limit is shared by every
  // client, so no pool may take it all. Not used by a pool given a budget.
  int64_t maxOpen = 32;
  std::chrono::steady_clock::duration maxWait = std::chrono::seconds(15);
};

class SqlDB : public std::enable_shared_from_this<SqlDB> {
 public:
  // Without a budget the pool has one of its own, of settings.maxOpen.
  SqlDB(MysqlDSN dsn, SqlPoolSettings settings, ConnBudgetPtr budget = nullptr);
  ~SqlDB();

  // Arguments fill the "?" placeholders as literals (sql_args.h). maxRows
  // above 0 reads at most that many rows (MysqlConn::Query).
  std::pair<SqlRowsPtr, corekit::Error> Query(std::string_view sql, const corekit::Args& args = {},
                                              int64_t maxRows = 0);
  std::pair<SqlResult, corekit::Error> Exec(std::string_view sql, const corekit::Args& args = {});
  std::pair<SqlTxPtr, corekit::Error> Begin();
  corekit::Error Ping();
  corekit::Error Close();
  bool IsClosed() const;
  // Closes the idle connections older than maxIdleTime.
  void CloseAgedIdle();

  struct Stats {
    int64_t open = 0;  // connections made and not yet closed, idle ones included
    int64_t idle = 0;
  };
  Stats GetStats() const;
  const ConnBudgetPtr& Budget() const { return budget_; }

 private:
  friend class SqlTx;
  using ConnPtr = std::unique_ptr<MysqlConn>;
  struct Idle {
    ConnPtr conn;
    std::chrono::steady_clock::time_point since;
  };
  // (connection, taken from the idle list, error); fresh: a new one
  // whatever is idle; wait false: fails rather than wait for one.
  std::tuple<ConnPtr, bool, corekit::Error> take(bool fresh = false, bool wait = true);
  // REQUIRES: budget_->mu_ held. Closes (into dropped) the oldest idle
  // connection of this pool, else of another pool of the budget; false
  // when none is idle.
  bool dropIdle(std::vector<ConnPtr>& dropped);
  // Ends the statement running on the server connection of that id, on
  // another connection that is free at once.
  bool endStatement(uint64_t connectionId);
  MysqlConn::EndStatement cutter();
  // Back to the idle list, or closed when not reusable or not wanted.
  void give(ConnPtr c, bool reusable = true);
  template <class F>
  auto withConn(F&& f) -> decltype(f(std::declval<MysqlConn&>()));
  // REQUIRES: mu_ held. Moves the aged idle connections to dropped.
  void takeAged(std::vector<ConnPtr>& dropped);

  const MysqlDSN dsn_;
  const SqlPoolSettings settings_;
  const ConnBudgetPtr budget_;  // its lock guards the members below
  std::vector<Idle> idle_;      // oldest first
  int64_t open_ = 0;            // of this pool
  bool closed_ = false;
};
using SqlDBPtr = std::shared_ptr<SqlDB>;

// A pool of the registered driver ("mysql" only) for the connection text;
// fails with `sql: unknown driver "%s"` or the text's parse error.
std::pair<SqlDBPtr, corekit::Error> SqlOpen(std::string_view driverName, std::string_view dsn,
                                            SqlPoolSettings settings = {}, ConnBudgetPtr budget = nullptr);

// A transaction on one connection of its pool, ended by Commit or Rollback
// (or, rolled back, by its destruction).
class SqlTx {
 public:
  SqlTx(SqlDBPtr db, std::unique_ptr<MysqlConn> conn) : db_(std::move(db)), conn_(std::move(conn)) {}
  ~SqlTx();
  SqlTx(const SqlTx&) = delete;
  SqlTx& operator=(const SqlTx&) = delete;

  std::pair<SqlRowsPtr, corekit::Error> Query(std::string_view sql, const corekit::Args& args = {},
                                              int64_t maxRows = 0);
  std::pair<SqlResult, corekit::Error> Exec(std::string_view sql, const corekit::Args& args = {});
  corekit::Error Commit();
  corekit::Error Rollback();

 private:
  corekit::Error end(std::string_view sql);
  SqlDBPtr db_;
  std::unique_ptr<MysqlConn> conn_;  // none once ended
};

// "sql: database is closed" and "sql: transaction has already been
// committed or rolled back"; process-wide values. A statement that waited
// maxWait for a connection, or found too many waiting, fails with
// "sql: all %d connections busy".
const corekit::Error& ErrDBClosed();
const corekit::Error& ErrTxDone();

}  // namespace db_utils
