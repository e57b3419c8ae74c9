#include "hux/goutils/db-utils/mysql_conn.h"

#include <errmsg.h>
#include <mysqld_error.h>
#include <mysql.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "corekit/format.h"

namespace db_utils {
namespace {

void LibraryInit() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

unsigned TimeoutSeconds(corekit::Duration d) {
  return static_cast<unsigned>((d + corekit::Second - 1) / corekit::Second);
}

corekit::Error ErrorOf(MYSQL* my) {
  const unsigned code = mysql_errno(my);
  return corekit::NewError(corekit::Sprintf("Error %d (%s): %s", code, mysql_sqlstate(my), mysql_error(my)), code);
}

constexpr const char* kModeOn =
    "SET SESSION sql_mode=CONCAT_WS(',',NULLIF(@@SESSION.sql_mode,''),'NO_BACKSLASH_ESCAPES')";
constexpr const char* kModeOff =
    "SET SESSION sql_mode=TRIM(BOTH ',' FROM "
    "REPLACE(CONCAT(',',@@SESSION.sql_mode,','),',NO_BACKSLASH_ESCAPES,',','))";

// Connects and logs in under one deadline of dsn.timeout for the whole
// exchange: the client's own timeouts bound each read, so a server that
// trickles its greeting would otherwise hold the connect without end.
corekit::Error Handshake(MYSQL* my, const MysqlDSN& dsn) {
  const bool unix_socket = dsn.net == "unix";
  const std::string host = unix_socket ? "localhost" : dsn.Host();
  const unsigned long flags = dsn.clientFoundRows ? CLIENT_FOUND_ROWS : 0;
  const char* db = dsn.dbname.empty() ? nullptr : dsn.dbname.c_str();
  const unsigned port = unix_socket ? 0 : dsn.Port();
  const char* sock = unix_socket ? dsn.addr.c_str() : nullptr;
  if (dsn.timeout <= 0) {
    if (!mysql_real_connect(my, host.c_str(), dsn.user.c_str(), dsn.passwd.c_str(), db, port, sock, flags)) {
      return ErrorOf(my);
    }
    return {};
  }
  mysql_optionsv(my, MYSQL_OPT_NONBLOCK, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(dsn.timeout);
  MYSQL* ret = nullptr;
  int status = mysql_real_connect_start(&ret, my, host.c_str(), dsn.user.c_str(), dsn.passwd.c_str(), db, port,
                                        sock, flags);
  while (status != 0) {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // Whatever the library would still send or read fails at once.
      ::shutdown(static_cast<int>(mysql_get_socket(my)), SHUT_RDWR);
      return corekit::NewError(
          corekit::Sprintf("Error %d (HY000): no login to %s within %ds", CR_CONN_HOST_ERROR, dsn.addr,
                           TimeoutSeconds(dsn.timeout)),
          CR_CONN_HOST_ERROR);
    }
    int wait = static_cast<int>(left.count());
    if (status & MYSQL_WAIT_TIMEOUT) wait = std::min<int>(wait, static_cast<int>(mysql_get_timeout_value_ms(my)));
    pollfd p{static_cast<int>(mysql_get_socket(my)), 0, 0};
    if (status & MYSQL_WAIT_READ) p.events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE) p.events |= POLLOUT;
    if (status & MYSQL_WAIT_EXCEPT) p.events |= POLLPRI;
    const int n = ::poll(&p, 1, wait);
    int ready = 0;
    if (n == 0) {
      ready = MYSQL_WAIT_TIMEOUT;
    } else if (n > 0) {
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_READ;
      if (p.revents & (POLLOUT | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_WRITE;
      if (p.revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
    }
    // A poll cut short by a signal goes round again.
    if (n < 0 || (n == 0 && !(status & MYSQL_WAIT_TIMEOUT))) continue;
    status = mysql_real_connect_cont(&ret, my, ready);
  }
  if (ret == nullptr) return ErrorOf(my);
  return {};
}

}  // namespace

corekit::Error ErrResultTooLarge(int64_t max) {
  return corekit::NewError(corekit::Sprintf("sql: result larger than %d bytes", max));
}

bool IsNetworkErrorCode(int64_t code) {
  switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
      return true;
    default:
      return false;
  }
}

std::pair<std::unique_ptr<MysqlConn>, corekit::Error> MysqlConn::Connect(const MysqlDSN& dsn,
                                                                           bool noBackslashEscapes) {
  LibraryInit();
  MYSQL* my = mysql_init(nullptr);
  if (my == nullptr) return {nullptr, corekit::NewError("mysql_init: out of memory")};
  mysql_optionsv(my, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned int no_infile = 0;
  mysql_optionsv(my, MYSQL_OPT_LOCAL_INFILE, &no_infile);
  my_bool no_reconnect = 0;
  mysql_optionsv(my, MYSQL_OPT_RECONNECT, &no_reconnect);
  unsigned int protocol = dsn.net == "unix" ? MYSQL_PROTOCOL_SOCKET : MYSQL_PROTOCOL_TCP;
  mysql_optionsv(my, MYSQL_OPT_PROTOCOL, &protocol);
  auto timeout = [&](mysql_option opt, corekit::Duration d) {
    if (d <= 0) return;
    unsigned int secs = TimeoutSeconds(d);
    mysql_optionsv(my, opt, &secs);
  };
  timeout(MYSQL_OPT_CONNECT_TIMEOUT, dsn.timeout);
  timeout(MYSQL_OPT_READ_TIMEOUT, dsn.readTimeout);
  timeout(MYSQL_OPT_WRITE_TIMEOUT, dsn.writeTimeout);
  if (dsn.maxResultBytes > 0) {
    // One row arrives whole before it can be counted: no packet may be
    // larger than the result's own bound.
    unsigned long packet = static_cast<unsigned long>(std::max<int64_t>(dsn.maxResultBytes, 1 << 20) + 4096);
    mysql_optionsv(my, MYSQL_OPT_MAX_ALLOWED_PACKET, &packet);
  }
  if (auto err = Handshake(my, dsn)) {
    mysql_close(my);
    return {nullptr, err};
  }
  std::unique_ptr<MysqlConn> c(new MysqlConn(my, dsn, noBackslashEscapes));
  if (auto err = c->timeLimited_ ? c->setSession() : c->keepMode()) return {nullptr, err};
  return {std::move(c), corekit::Error()};
}

MysqlConn::MysqlConn(st_mysql* my, const MysqlDSN& dsn, bool nbe)
    : my_(my),
      parseTime_(dsn.parseTime),
      loc_(dsn.loc),
      maxResultBytes_(dsn.maxResultBytes),
      nbe_(nbe),
      session_(nbe ? kModeOn : kModeOff) {
  // Other servers know no such variable; there the read timeout is the bound.
  timeLimited_ = dsn.maxStatementTime > 0 && mariadb_connection(my);
  if (timeLimited_) {
    const int64_t ms = std::max<int64_t>(1, dsn.maxStatementTime / corekit::Millisecond);
    session_ += corekit::Sprintf(", SESSION max_statement_time=%d.%03d", ms / 1000, ms % 1000);
  }
}

MysqlConn::~MysqlConn() { mysql_close(my_); }

corekit::Error MysqlConn::lastError() {
  corekit::Error err = ErrorOf(my_);
  if (IsNetworkErrorCode(err.Code())) bad_ = true;
  return err;
}

corekit::Error MysqlConn::keepMode() {
  unsigned int status = 0;
  mariadb_get_infov(my_, MARIADB_CONNECTION_SERVER_STATUS, &status);
  const bool on = (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
  if (on == nbe_) return {};
  const char* sql = nbe_ ? kModeOn : kModeOff;
  if (mysql_real_query(my_, sql, std::char_traits<char>::length(sql)) != 0) {
    bad_ = true;  // a connection whose escaping mode is unknown is not used again
    return lastError();
  }
  return {};
}

corekit::Error MysqlConn::setSession() {
  if (mysql_real_query(my_, session_.data(), session_.size()) != 0) {
    bad_ = true;  // a connection whose escaping mode is unknown is not used again
    return lastError();
  }
  return {};
}

corekit::Error MysqlConn::run(std::string_view sql) {
  if (auto err = keepMode()) return err;
  if (mysql_real_query(my_, sql.data(), sql.size()) != 0) return lastError();
  return {};
}

corekit::Error MysqlConn::drainResults() {
  for (;;) {
    const int next = mysql_next_result(my_);
    if (next < 0) return {};
    if (next > 0) return lastError();
    if (MYSQL_RES* res = mysql_use_result(my_)) mysql_free_result(res);
  }
}

std::pair<SqlRowsPtr, corekit::Error> MysqlConn::Query(std::string_view sql, int64_t maxRows,
                                                       const EndStatement& endStatement) {
  if (auto err = run(sql)) return {nullptr, err};
  MYSQL_RES* res = mysql_use_result(my_);
  if (res == nullptr) {
    if (mysql_field_count(my_) != 0) return {nullptr, lastError()};
    if (auto err = drainResults()) return {nullptr, err};
    return {std::make_unique<SqlRows>(), corekit::Error()};
  }
  SqlRowsPtr rows = SqlRows::Adopt(res, parseTime_, loc_, maxRows, maxResultBytes_);
  if (!rows->AtEnd()) {
    cut(*rows, endStatement);
    if (rows->OverBytes()) return {nullptr, ErrResultTooLarge(maxResultBytes_)};
    return {std::move(rows), corekit::Error()};
  }
  if (mysql_errno(my_) != 0) {
    corekit::Error err = lastError();
    rows->FreeResult();
    return {nullptr, err};
  }
  rows->FreeResult();
  if (auto err = drainResults()) return {nullptr, err};
  return {std::move(rows), corekit::Error()};
}

void MysqlConn::cut(SqlRows& rows, const EndStatement& endStatement) {
  // Once the statement is ended the server sends what it had buffered and
  // the end: a few buffers, both sockets' included (several MiB on
  // loopback). A server (or a proxy) that goes on writing costs no more
  // than kDrainBytes, read and dropped: past it, or without an end sent, the
  // connection is reset instead, so that freeing the result reads nothing
  // and the server's next write fails rather than waiting out its write
  // timeout.
  constexpr int64_t kDrainBytes = 16 << 20;
  if (endStatement && endStatement(mysql_thread_id(my_)) && rows.DropRest(kDrainBytes)) {
    const unsigned code = mysql_errno(my_);
    if (code != 0 && code != ER_QUERY_INTERRUPTED) bad_ = true;
    rows.FreeResult();
    return;
  }
  const int fd = static_cast<int>(mysql_get_socket(my_));
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::shutdown(fd, SHUT_RD);
  bad_ = true;
  rows.FreeResult();
}

std::pair<SqlResult, corekit::Error> MysqlConn::Exec(std::string_view sql) {
  if (auto err = run(sql)) return {{}, err};
  // Rows a write returns are not wanted: freeing reads them one at a time
  // and keeps none.
  if (MYSQL_RES* res = mysql_use_result(my_)) {
    mysql_free_result(res);
    if (mysql_errno(my_) != 0) return {{}, lastError()};
  } else if (mysql_field_count(my_) != 0) {
    return {{}, lastError()};
  }
  SqlResult r;
  r.rowsAffected = static_cast<int64_t>(mysql_affected_rows(my_));
  r.lastInsertId = static_cast<int64_t>(mysql_insert_id(my_));
  if (auto err = drainResults()) return {{}, err};
  return {r, {}};
}

corekit::Error MysqlConn::ResetSession() {
  // The reset takes the time limit back to the server's default, and the
  // client's view of the backslash mode is not updated by it, so both are
  // set again whichever way the server's defaults have them.
  if (mysql_reset_connection(my_) != 0) {
    bad_ = true;
    return lastError();
  }
  return setSession();
}

corekit::Error MysqlConn::Ping() {
  if (mysql_ping(my_) != 0) return lastError();
  return {};
}

bool MysqlConn::IdleAlive() const {
  pollfd p{static_cast<int>(mysql_get_socket(my_)), POLLIN, 0};
  return !bad_ && p.fd >= 0 && ::poll(&p, 1, 0) == 0;
}

}  // namespace db_utils
