/*
 * Tables of names with their expected verdicts check the identifier rules, and further lines
 * compare the exact error texts. An Error counts as true when it is set, so "!" or EXPECT_FALSE
 * means that the name was accepted.
 */
#include "hux/goutils/db-utils/sql_ident.h"

#include <gtest/gtest.h>

namespace db_utils {
namespace {

TEST(SQLIdentTest, AcceptsPlainNamesOnly) {
  struct Case {
    // A std::string, so that the case with a zero byte keeps it.
    std::string name;
    bool ok;
  } cases[] = {
      {"t_user", true},         {"T1", true},           {"db1.t_user", true},  {"_x", true},
      {"用户表", true},         {"1abc", true},         {"", false},           {"a b", false},
      {"a;b", false},           {"a'b", false},         {"a`b", false},        {"a.b.c", false},
      {".a", false},            {"a.", false},          {"a-b", false},        {"t where 1=1", false},
      {"a\xFF", false},         {"a)", false},          {"a/*c*/", false},     {std::string("a\0", 2), false},
      {"\xF0\x9F\x98\x80", false},  // beyond U+FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSQLIdent(c.name), c.ok);
  }
}

TEST(SQLIdentTest, ErrorsNameTheRefusedName) {
  EXPECT_FALSE(CheckTableName("t1"));
  EXPECT_EQ(CheckTableName("t1;drop").Error(), "非法的表名[t1;drop]");
  EXPECT_EQ(CheckFieldName("a=1").Error(), "非法的字段名[a=1]");
  EXPECT_FALSE(CheckFieldNames("id;code,,name;"));
  // Only the offending piece is named: "id" passes, then the spaces stop "code or 1".
  EXPECT_EQ(CheckFieldNames("id;code or 1").Error(), "非法的字段名[code or 1]");
}

// Neither rule contains the other: "库" passes as a table but not as a database, whose name is
// ASCII only, while "-" and "$" pass only in a database name. Both refuse the dot.
TEST(SQLIdentTest, RequestTablesAndDatabaseNamesArePlain) {
  struct Case {
    std::string name;
    bool table;
    bool db;
  } cases[] = {
      {"t_user", true, true},
      {"quorin-test$1", false, true},
      {"mysql.user", false, false},
      {"x@tcp(127.0.0.1:37399)/qa", false, false},
      {"qa?allowAllFiles=true", false, false},
      {"a/b", false, false},
      {"a b", false, false},
      {"库", true, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!CheckRequestTableName(c.name), c.table);
    EXPECT_EQ(!CheckDBName(c.name), c.db);
  }
  EXPECT_EQ(CheckRequestTableName("mysql.user").Error(), "非法的表名[mysql.user]");
  EXPECT_EQ(CheckDBName("x/y").Error(), "非法的数据库名[x/y]");
}

}  // namespace
}  // namespace db_utils
