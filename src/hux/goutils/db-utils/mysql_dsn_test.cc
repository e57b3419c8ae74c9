#include "hux/goutils/db-utils/mysql_dsn.h"

#include <gtest/gtest.h>

namespace db_utils {
namespace {

TEST(MysqlDSNTest, ParsesUserNetworkDatabaseAndParameters) {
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

  auto [u, uerr] = ParseMysqlDSN("u@unix(/run/my.sock)/$dbname$");
  ASSERT_FALSE(uerr);
  EXPECT_EQ(u.net, "unix");
  EXPECT_EQ(u.addr, "/run/my.sock");
  EXPECT_EQ(u.dbname, "$dbname$");
  EXPECT_EQ(u.passwd, "");

  auto [def, derr] = ParseMysqlDSN("/");
  ASSERT_FALSE(derr);
  EXPECT_EQ(def.addr, "127.0.0.1:3306");
  EXPECT_TRUE(def.loc.IsUTC());
}

TEST(MysqlDSNTest, MalformedTextsFail) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    EXPECT_EQ(ParseMysqlDSN(c.dsn).second.Error(), c.err);
  }
}

TEST(MysqlDSNTest, MaskHidesThePasswordOnly) {
  EXPECT_EQ(MaskConnString("root:secret@tcp(h:1)/db"), "root:****@tcp(h:1)/db");
  EXPECT_EQ(MaskConnString("root:se@cr:et@tcp(h:1)/db"), "root:****@tcp(h:1)/db");
  EXPECT_EQ(MaskConnString("root@tcp(h:1)/db"), "root@tcp(h:1)/db");
  EXPECT_EQ(MaskConnString("tcp(h:1)/db"), "tcp(h:1)/db");
}

}  // namespace
}  // namespace db_utils
