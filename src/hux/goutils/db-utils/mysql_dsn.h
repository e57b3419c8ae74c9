// Connection texts of MySQL datasources:
//   [user[:password]@][net[(address)]]/dbname[?param=value&...]
// with net "tcp" (address host:port, default 127.0.0.1:3306) or "unix"
// (address a socket path). Parameters: parseTime (date and time columns as
// times instead of bytes), loc (Local or UTC, the zone of those times),
// timeout, readTimeout, writeTimeout (duration texts such as 5s),
// clientFoundRows (matched rather than changed rows as affected rows);
// charset and collation are accepted and ignored, since connections always
// talk utf8mb4; other parameters are ignored. Values are URL-unescaped.
// Thread-safe (no state).
#pragma once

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
  corekit::Duration timeout = 0;
  corekit::Duration readTimeout = 0;
  corekit::Duration writeTimeout = 0;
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
