#include "hux/MyProj/PrjHttpServ/db_res.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace PrjHttpServ {
namespace {

wrapper::SuperValue JSON(std::string_view text) {
  auto [v, err] = wrapper::NewSVFromBuf(text);
  EXPECT_FALSE(err) << err.Error();
  return v;
}

TEST(DBResTest, RegistersListsAndFillsPlaceholders) {
  EXPECT_EQ(RegisterDBResListEx("db1/", JSON(R"([{"id":"users","conf":{"list":"select * from t_user"}},{"x":1}])"),
                                kResFromConf, "p1"),
            1);
  EXPECT_EQ(GetDBResSQL("db1/users", "list", wrapper::SuperValue()), "select * from t_user");
  EXPECT_EQ(RegisterDBResListEx("", JSON(R"({"orders":{"get":{"sql":"select * from t_order where id=$id$"}}})"),
                                kResFromConf, "p1"),
            1);
  EXPECT_EQ(GetDBResSQL("orders", "get", JSON(R"({"id":5})")), "select * from t_order where id=5");
  EXPECT_EQ(GetDBResSQL("orders", "get", JSON(R"({"id":"5"})")), "select * from t_order where id='5'");
  EXPECT_EQ(GetDBResSQL("orders", "get", JSON(R"([{"id":"id","val":1},{"val":2}])")),
            "select * from t_order where id=1");
  EXPECT_EQ(GetDBResSQL("orders", "get", JSON(R"({"id":{"val":true}})")), "select * from t_order where id=1");
  EXPECT_EQ(GetDBResSQL("orders", "nosuch", JSON(R"({"id":5})")), "");
  EXPECT_EQ(GetDBResSQL("nosuch", "get", JSON(R"({"id":5})")), "");
}

TEST(DBResTest, PlaceholdersInsideQuotesCannotEndThem) {
  const wrapper::SuperValue conf = JSON(R"({
    "byname": "select * from t where name='$name$' and x=$x$",
    "like": "select * from t where name like '%$name$%'",
    "dq": "select * from t where name=\"$name$\"",
    "ident": "select `$name$` from t",
    "escaped": "select 'it''s $name$', 'a\\'$name$' , $name$"})");
  struct Case {
    const char* entry;
    const char* params;
    std::string want;
  } cases[] = {
      {"byname", R"({"name":"O'Hara","x":null})", "select * from t where name='O''Hara' and x=NULL"},
      {"byname", R"({"name":"a\\' OR 1=1 -- ","x":"$name$"})",
       "select * from t where name='a\\\\'' OR 1=1 -- ' and x='$name$'"},
      {"like", R"({"name":"ab"})", "select * from t where name like '%ab%'"},
      {"dq", R"({"name":"x\" OR \"1\"=\"1"})", "select * from t where name=\"x\"\" OR \"\"1\"\"=\"\"1\""},
      {"ident", R"({"name":"a` FROM t; DROP TABLE t; -- "})", "select `a`` FROM t; DROP TABLE t; -- ` from t"},
      {"escaped", R"({"name":"q'"})", "select 'it''s q''', 'a\\'q''' , 'q'''"},
      {"byname", R"({"other":1})", "select * from t where name='$name$' and x=$x$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(GetDBResSQLEx(conf, c.entry, JSON(c.params)), c.want);
  }
}

// Sessions of the "mssql" dialect read backslashes as plain characters:
// the template is read, and the values escaped, that way.
TEST(DBResTest, MssqlDialectFillsForSessionsWithoutBackslashEscapes) {
  const wrapper::SuperValue conf = JSON(R"({
    "byname": "select * from t where name='$name$' and x=$x$",
    "dq": "select * from t where name=\"$name$\"",
    "backslash": "select 'a\\' , $name$"})");
  struct Case {
    const char* entry;
    const char* params;
    std::string mysql;
    std::string mssql;
  } cases[] = {
      {"byname", R"({"name":"a\\b'c","x":"d\\e"})", "select * from t where name='a\\\\b''c' and x='d\\\\e'",
       "select * from t where name='a\\b''c' and x='d\\e'"},
      {"dq", R"({"name":"x\\\""})", "select * from t where name=\"x\\\\\"\"\"", "select * from t where name=\"x\\\"\"\""},
      {"backslash", R"({"name":"q"})", "select 'a\\' , q", "select 'a\\' , 'q'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(GetDBResSQLEx(conf, c.entry, JSON(c.params)), c.mysql);
    EXPECT_EQ(GetDBResSQLEx(conf, c.entry, JSON(c.params), "mssql"), c.mssql);
  }
}

TEST(DBResTest, FilesAndCleaning) {
  const std::string path = ::testing::TempDir() + "dbres_test.json";
  {
    std::ofstream f(path);
    f << R"({"list":[{"id":"a","conf":{"q":"select 1"}},{"id":"b","conf":{"q":"select 2"}}]})";
  }
  auto [n, err] = RegisterDBResFromFile("f/", path, kResFromFile, "g1");
  ASSERT_FALSE(err);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(RegisterDBResFromJson("p/", JSON(R"({"plugins":{"c":{"q":"select 3"}}})"), kResFromFile, "g1").first, 1);
  RegisterDBResEx("conf/x", JSON(R"({"q":"select 4"})"), kResFromConf, "g1");
  RegisterDBResEx("other/x", JSON(R"({"q":"select 5"})"), kResFromFile, "g2");
  EXPECT_TRUE(RegisterDBResFromFile("f/", path + ".missing", kResFromFile, "g1").second);

  DBResCleanEx(kResFromFile, "g1");
  EXPECT_FALSE(GetDBRes("f/a"));
  EXPECT_FALSE(GetDBRes("p/c"));
  EXPECT_TRUE(GetDBRes("conf/x"));
  EXPECT_TRUE(GetDBRes("other/x"));
  DBResClean("g1");
  EXPECT_FALSE(GetDBRes("conf/x"));
  EXPECT_EQ(GetDBResSQL("other/x", "q", wrapper::SuperValue()), "select 5");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace PrjHttpServ
