/*
 * Checks ParseMysqlDSN and MaskConnString on literal texts, without a server. The failure, default
 * and mask tests go through several inputs each, and the error cases compare the whole message, so
 * a change of wording in the parser must be made here too.
 */
#include "hux/goutils/db-utils/mysql_dsn.h"

#include <gtest/gtest.h>

namespace db_utils {
namespace {

TEST(MysqlDSNTest, ParsesUserNetworkDatabaseAndParameters) {
  // The password holds "@", ":" and "/", the characters that also separate the parts, so this
  // fails if the parser searches for any separator from the wrong end. The unknown parameter x
  // must not cause an error.
  auto [d, err] = ParseMysqlDSN("root:p@ss:w/rd@tcp(10.0.0.1:3307)/shop?parseTime=true&loc=Local&timeout=5s&x=1");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(d.user, "root");
  EXPECT_EQ(d.passwd, "p@ss:w/rd");
  EXPECT_EQ(d.net, "tcp");
  EXPECT_EQ(d.Host(), "10.0.0.1");
  EXPECT_EQ(d.Port(), 3307u);
  EXPECT_EQ(d.dbname, "shop");
  EXPECT_TRUE(d.parseTime);
  EXPECT_TRUE(d.loc.IsLocal());
  EXPECT_EQ(d.timeout, 5 * corekit::Second);

  // The socket path has slashes of its own; only the last one may start the database name.
  auto [u, uerr] = ParseMysqlDSN("u@unix(/run/my.sock)/$dbname$");
  ASSERT_FALSE(uerr);
  EXPECT_EQ(u.net, "unix");
  EXPECT_EQ(u.addr, "/run/my.sock");
  EXPECT_EQ(u.dbname, "$dbname$");
  EXPECT_EQ(u.passwd, "");

  // A lone slash is the shortest text that parses: every part is empty and takes its default.
  auto [def, derr] = ParseMysqlDSN("/");
  ASSERT_FALSE(derr);
  EXPECT_EQ(def.addr, "127.0.0.1:3306");
  EXPECT_TRUE(def.loc.IsUTC());
}

TEST(MysqlDSNTest, MalformedTextsFail) {
  // The durations here fail because 5 and 25 have no unit. The counts fail for being negative or
  // not a number.
  struct Case {
    const char* dsn;
    const char* err;
  } cases[] = {
      {"root@tcp(host:1)", "invalid DSN: missing the slash separating the database name"},
      {"root@tcp(host:1/db", "invalid DSN: network address not terminated (missing closing brace)"},
      {"root@udp(host:1)/db", "invalid DSN: unknown network udp"},
      {"root@tcp(h:1)/db?parseTime", "invalid DSN: did you forget to escape a param value?"},
      {"root@tcp(h:1)/db?parseTime=maybe", "invalid DSN: invalid bool value: parseTime=maybe"},
      {"root@tcp(h:1)/db?timeout=5", "invalid DSN: invalid duration: timeout=5"},
      {"root@tcp(h:1)/db?loc=Mars", "invalid DSN: unknown time zone Mars"},
      {"root@tcp(h:1)/db?maxStatementTime=25", "invalid DSN: invalid duration: maxStatementTime=25"},
      {"root@tcp(h:1)/db?maxWaiters=-1", "invalid DSN: invalid count: maxWaiters=-1"},
      {"root@tcp(h:1)/db?maxWaiters=few", "invalid DSN: invalid count: maxWaiters=few"},
      {"root@tcp(h:1)/db?maxResultBytes=-1", "invalid DSN: invalid count: maxResultBytes=-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    EXPECT_EQ(ParseMysqlDSN(c.dsn).second.Error(), c.err);
  }
}

// No connection waits without end on a server that stops answering, and
// no statement runs or waits for a connection without bound, unless the
// text says so.
TEST(MysqlDSNTest, TimeoutsAndBoundsHaveDefaults) {
  // The rows cover no parameters, a value for each field, and zeros. A duration of 0 needs no
  // unit, and a zero must replace the default rather than count as unset; 8 << 20 is 8388608
  // bytes.
  struct Case {
    const char* params;
    corekit::Duration timeout, readTimeout, writeTimeout, maxStatementTime;
    int64_t maxWaiters, maxResultBytes;
  } cases[] = {
      {"", 5 * corekit::Second, 30 * corekit::Second, 30 * corekit::Second, 25 * corekit::Second, 4, 8 << 20},
      {"?timeout=1s&readTimeout=2s&writeTimeout=3s&maxStatementTime=1500ms&maxWaiters=0&maxResultBytes=99",
       corekit::Second, 2 * corekit::Second, 3 * corekit::Second, 1500 * corekit::Millisecond, 0, 99},
      {"?timeout=0&readTimeout=0&writeTimeout=0&maxStatementTime=0&maxWaiters=100&maxResultBytes=0", 0, 0, 0, 0,
       100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    auto [d, err] = ParseMysqlDSN(std::string("u@tcp(h:1)/db") + c.params);
    // ASSERT leaves the whole test, so the rows after a failing parse are not run; the trace names
    // the row.
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(d.timeout, c.timeout);
    EXPECT_EQ(d.readTimeout, c.readTimeout);
    EXPECT_EQ(d.writeTimeout, c.writeTimeout);
    EXPECT_EQ(d.maxStatementTime, c.maxStatementTime);
    EXPECT_EQ(d.maxWaiters, c.maxWaiters);
    EXPECT_EQ(d.maxResultBytes, c.maxResultBytes);
  }
}

TEST(MysqlDSNTest, MaskHidesThePasswordOnly) {
  EXPECT_EQ(MaskConnString("root:secret@tcp(h:1)/db"), "root:****@tcp(h:1)/db");
  // The password runs from the first colon to the last "@", so no piece such as "cr:et" may
  // remain.
  EXPECT_EQ(MaskConnString("root:se@cr:et@tcp(h:1)/db"), "root:****@tcp(h:1)/db");
  EXPECT_EQ(MaskConnString("root@tcp(h:1)/db"), "root@tcp(h:1)/db");
  EXPECT_EQ(MaskConnString("tcp(h:1)/db"), "tcp(h:1)/db");
}

}  // namespace
}  // namespace db_utils
