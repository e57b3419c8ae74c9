#include "hux/goutils/db-utils/rec_update_builder.h"

#include <gtest/gtest.h>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"

namespace db_utils {
namespace {

TEST(RecUpdateUpbuilderTest, BuildsTheStatementsOfTheExamples) {
  RecUpdateUpbuilder b;
  b.SetValue("id", int64_t{5});
  b.SetValue("name", std::string("x"));
  EXPECT_EQ(b.BuildUpdate("t", "id"), "UPDATE t SET name='x' WHERE id=5");
  b.SetOldValue("id", int64_t{4});
  EXPECT_EQ(b.BuildUpdate("t", "id"), "UPDATE t SET id=5,name='x' WHERE id=4");

  RecUpdateUpbuilder d;
  d.SetValue("a", std::any());
  d.SetValue("b", int64_t{2});
  EXPECT_EQ(d.BuildDelete("t", ""), "DELETE FROM t  WHERE a IS NULL AND b=2");

  RecUpdateUpbuilder i;
  i.SetValue("a", int64_t{1});
  i.SetValue("b", std::string("x"));
  EXPECT_EQ(i.BuildInsert("t"), "INSERT INTO t (a,b) VALUES(1,'x')");
  i.SetIgnoreInsertFields("a;b");
  EXPECT_EQ(i.BuildInsert("t"), "INSERT INTO t () VALUES()");

  EXPECT_EQ(MakeAddFieldSQL("t", "c", "int", "0", true, "b"), "ALTER TABLE t ADD COLUMN c int NULL  DEFAULT 0 AFTER b;");
  EXPECT_EQ(MakeAddFieldSQL("t", "c", "int", "", false, ""), "ALTER TABLE t ADD COLUMN c int;");
}

TEST(RecUpdateUpbuilderTest, ConditionsAndKeyLists) {
  EXPECT_EQ(SplitKeyFields("a,b;c"), (std::vector<std::string>{"a,b", "c"}));
  EXPECT_EQ(SplitKeyFields("a,b"), (std::vector<std::string>{"a", "b"}));

  RecUpdateUpbuilder b;
  b.SetValue("name", std::string("x"));
  EXPECT_EQ(b.BuildUpdate("t", "id;code"), "");
  EXPECT_EQ(b.BuildDelete("t", "id;code"), "");
  EXPECT_EQ(b.BuildExists("1", "t", "id"), "select 1 from t where ");

  b.SetOldValue("id", std::any());
  EXPECT_EQ(b.BuildWhere("id"), "id IS NULL");
  b.FieldPrefix = b.FieldSuffix = "`";
  b.SetValue("a", int64_t{1});
  EXPECT_EQ(b.BuildWhere("a"), "`a`=1");
  EXPECT_EQ(b.BuildInsert("t"), "INSERT INTO t (`a`,`name`) VALUES(1,'x')");

  // An ignore text is searched as text: "myid;" also skips id.
  RecUpdateUpbuilder u;
  u.SetValue("k", int64_t{1});
  u.SetValue("id", int64_t{2});
  u.SetValue("v", int64_t{3});
  u.SetIgnoreUpdateFields("myid");
  EXPECT_EQ(u.BuildUpdate("t", "k"), "UPDATE t SET v=3 WHERE k=1");
  // Any letter case, either separator: the server takes V for v.
  u.SetValue("V", int64_t{4});
  u.SetValue("w", int64_t{5});
  u.SetIgnoreUpdateFields("v,W");
  EXPECT_EQ(u.BuildUpdate("t", "k"), "UPDATE t SET id=2 WHERE k=1");
  u.SetIgnoreInsertFields("K;v");
  EXPECT_EQ(u.BuildInsert("t"), "INSERT INTO t (id,w) VALUES(2,5)");
}

TEST(RecUpdateUpbuilderTest, HooksRenameConvertAndRunBeforeBuilds) {
  RecUpdateUpbuilder b;
  b.OnSetValue = [](std::string& name, std::any& value) {
    if (name == "nm") name = "name";
    if (name == "at") value = std::string("$now$");
  };
  b.OnConvertSQLValueFunc = [](std::string& name, std::any& value) {
    if (name != "cnt") return false;
    value = std::string("cnt+1");
    return true;
  };
  std::vector<int> kinds;
  b.BeforeBuildFunc = [&](RecUpdateUpbuilder&, int kind) {
    kinds.push_back(kind);
    return true;
  };
  setenv("TZ", "UTC", 1);
  tzset();
  corekit::ScopedTestClock clock(corekit::Time::Date(2024, 5, 6, 7, 8, 9, 0, corekit::Zone::UTC()));
  b.SetValue("nm", std::string("a"));
  b.SetValue("at", std::string("x"));
  b.SetValue("cnt", int64_t{0});
  b.SetValue("id", int64_t{1});
  EXPECT_EQ(b.BuildUpdate("t", "id"), "UPDATE t SET at='2024-05-06 07:08:09',cnt=cnt+1,name='a' WHERE id=1");
  EXPECT_EQ(b.BuildInsert("t"), "INSERT INTO t (at,cnt,id,name) VALUES('2024-05-06 07:08:09',cnt+1,1,'a')");
  b.BuildDelete("t", "id");
  EXPECT_EQ(kinds, (std::vector<int>{kBuildUpdate, kBuildInsert, kBuildDelete}));
}

TEST(RecUpdateUpbuilderTest, ListSettersRefuseBadLengthsAndStoreNothing) {
  RecUpdateUpbuilder b;
  EXPECT_THROW(b.SetValues(corekit::MakeArgs("a", 1, "b")), corekit::Panic);
  EXPECT_EQ(b.Count(), 0);
  EXPECT_THROW(b.SetFieldsAnsStrValues({"a", "b"}, {"1"}), corekit::Panic);
  EXPECT_EQ(b.Count(), 0);
  b.SetValues(corekit::MakeArgs("a", 1, 7, 2, "c", std::any()));
  EXPECT_EQ(b.Count(), 2);
  EXPECT_TRUE(b.Exists("a"));
  EXPECT_FALSE(b.Exists("c"));  // stored as none
  b.SetFieldsAnsStrValuesEx({"", "x", "y"}, {"0", "1", "2"}, [](std::string& name, std::string& value) {
    value += "!";
    return name == "x";
  });
  EXPECT_EQ(std::any_cast<std::string>(b.Values().at("x")), "1!");
  EXPECT_EQ(b.Values().count("y"), 0u);
  EXPECT_EQ(b.RemoveFields("a"), 1);
  EXPECT_EQ(b.RemoveFields("c;;x"), 2);
  EXPECT_EQ(b.RemoveFields(""), 0);
  EXPECT_EQ(b.Count(), 0);
}

TEST(RecUpbuilderExTest, BuildsDeltaStatements) {
  RecUpbuilderEx b;
  b.ConfigUptable("t");
  b.ConfigKeyFields("id");
  EXPECT_TRUE(b.IsKeyField("ID"));
  b.SetCurrent("id", int64_t{1});
  b.SetCurrent("name", std::string("n'1"));
  EXPECT_EQ(b.BuildInsert(), "INSERT INTO t (id,name) VALUES(1,'n''1')");
  EXPECT_EQ(b.BuildUpdate(), "");
  EXPECT_EQ(b.BuildDel(), "");
  b.SetOrignal("id", int64_t{9});
  EXPECT_EQ(b.BuildUpdate(), "UPDATE t SET id=1,name='n''1' WHERE id=9");
  EXPECT_EQ(b.BuildDel(), "DELETE FROM t WHERE id=9");
  b.Clear();
  EXPECT_EQ(b.BuildInsert(), "INSERT INTO t () VALUES()");
  b.ConfigKeyFields("");
  b.SetOrignal("id", int64_t{9});
  EXPECT_EQ(b.BuildDel(), "");
}

}  // namespace
}  // namespace db_utils
