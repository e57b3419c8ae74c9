// Connection texts of MySQL datasources:
//   [user[:password]@][net[(address)]]/dbname[?param=value&...]
// with net "tcp" (address host:port, default 127.0.0.1:3306) or "unix"
// (address a socket path). Parameters: parseTime (date and time columns as
// times instead of bytes), loc (Local or UTC, the zone of those times),
// timeout, readTimeout, writeTimeout (connect, and each read and write of
// a reply or statement; duration texts such as 5s, 0 for none),
// maxStatementTime (the server ends a statement that runs longer; 0 for
// none; whole milliseconds count), maxWaiters (statements of the
// datasource that may wait for a connection at once; more are refused),
// maxResultBytes (most bytes of the values one statement's result may
// hold, counted as its rows are read; 0 for none),
// clientFoundRows (matched rather than changed rows as affected rows);
// charset and collation are accepted and ignored, since connections always
// talk utf8mb4; other parameters are ignored. Values are URL-unescaped.
// A server that accepts and stays silent, or stops answering, costs a
// statement no more than these timeouts, so none is unbounded by default.
// Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/time.h"

namespace db_utils {

struct MysqlDSN {
  std::string user;
  std::string passwd;
  std::string net = "tcp";
  std::string addr;  // host:port for tcp, the socket path for unix
  std::string dbname;
  bool parseTime = false;
  corekit::Zone loc;  // UTC unless loc=Local
  corekit::Duration timeout = 5 * corekit::Second;
  corekit::Duration readTimeout = 30 * corekit::Second;
  corekit::Duration writeTimeout = 30 * corekit::Second;
  // Below the read timeout, so that the server's own end of a long
  // statement arrives before the client gives up on the connection.
  corekit::Duration maxStatementTime = 25 * corekit::Second;
  int64_t maxWaiters = 4;
  int64_t maxResultBytes = 8 << 20;
  bool clientFoundRows = false;

  std::string Host() const;
  unsigned Port() const;
};

// The parsed text, or an error starting "invalid DSN: ".
std::pair<MysqlDSN, corekit::Error> ParseMysqlDSN(std::string_view dsn);

// The connection text with its password written as "****", for logs; a
// text without a password is returned as it is.
std::string MaskConnString(std::string_view connstring);

}  // namespace db_utils
