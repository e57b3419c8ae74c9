// One connection of the MySQL client, owned by a pool (sql_pool.h) or by a
// transaction; one thread at a time. Statements are finished texts. Every
// connection talks utf8mb4 and keeps the backslash mode its pool asks for,
// restoring it before a statement when an earlier one changed sql_mode, so
// that the escaping of literals always matches the server. On a MariaDB
// server every session runs under the time limit of the connection text
// (max_statement_time), so a statement cannot hold its connection for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/goutils/db-utils/mysql_dsn.h"
#include "hux/goutils/db-utils/sql_rows.h"

struct st_mysql;

namespace db_utils {

// Client error codes of a failed or lost server connection.
bool IsNetworkErrorCode(int64_t code);
// "sql: result larger than %d bytes": a statement's result went past the
// connection text's maxResultBytes; the statement was ended on the server.
corekit::Error ErrResultTooLarge(int64_t max);

class MysqlConn {
 public:
  static std::pair<std::unique_ptr<MysqlConn>, corekit::Error> Connect(const MysqlDSN& dsn, bool noBackslashEscapes);
  ~MysqlConn();
  MysqlConn(const MysqlConn&) = delete;
  MysqlConn& operator=(const MysqlConn&) = delete;

  // Ends the running statement of the server connection with this id,
  // from another connection; false when it could not be sent.
  using EndStatement = std::function<bool(uint64_t connectionId)>;
  // The rows are copied as they arrive, at most maxResultBytes of values
  // (the connection text's bound); past it the query fails with
  // ErrResultTooLarge. maxRows above 0: at most that many rows are read
  // (the first rows of the result). Either way, the rest is not worth
  // reading: the statement is ended on the server through endStatement,
  // and what the server sent before it ended is read and dropped, so that
  // the server's thread is free when Query returns and the connection can
  // be reused. Without endStatement, when it fails, or when the server
  // goes on sending after it, the connection is reset (the server's next
  // write fails at once) and not reused.
  std::pair<SqlRowsPtr, corekit::Error> Query(std::string_view sql, int64_t maxRows = 0,
                                              const EndStatement& endStatement = {});
  // Rows the statement returns are read and dropped one at a time.
  std::pair<SqlResult, corekit::Error> Exec(std::string_view sql);
  corekit::Error Ping();
  // Back to the state of a new connection (the server's session reset:
  // variables, autocommit, transaction, temporary tables); the backslash
  // mode is restored before the next statement. On failure the connection
  // must not be reused.
  corekit::Error ResetSession();
  // The server connection is lost; the connection must not be reused.
  bool Bad() const { return bad_; }
  // An idle connection is still open at the server: nothing, not even its
  // end, has arrived since the last reply. A server drops idle connections
  // after its wait_timeout; a statement sent on one would be lost.
  bool IdleAlive() const;

 private:
  MysqlConn(st_mysql* my, const MysqlDSN& dsn, bool nbe);
  corekit::Error run(std::string_view sql);
  // Ends the statement whose result is cut short, and the connection.
  void cut(SqlRows& rows, const EndStatement& endStatement);
  // The session's settings, whatever the server has now.
  corekit::Error setSession();
  corekit::Error keepMode();
  corekit::Error lastError();
  // A CALL returns further results after the first; they are read and
  // dropped so the connection can take the next statement.
  corekit::Error drainResults();

  st_mysql* my_;
  bool parseTime_;
  corekit::Zone loc_;
  int64_t maxResultBytes_;
  bool nbe_;  // the backslash mode wanted: NO_BACKSLASH_ESCAPES on or off
  std::string session_;  // the statement that sets the session's settings
  bool timeLimited_;     // session_ sets a time limit as well
  bool bad_ = false;
};

}  // namespace db_utils
