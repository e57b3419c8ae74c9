#include "hux/MyProj/PrjDBUtils/json_table_write.h"

#include <gtest/gtest.h>

#include "hux/MyProj/PrjDBUtils/dao_testing.h"

namespace PrjDBUtils {
namespace {

class JsonTableWriteTest : public testing::DAOTest {
 protected:
  db_utils::DBHelper h_;
  void SetUp() override {
    DAOTest::SetUp();
    h_ = db_utils::NewDBHelperEx(ds_);
  }
};

TEST_F(JsonTableWriteTest, Insert2DBWritesColumnsOnly) {
  EXPECT_FALSE(Insert2DB(h_, JSON(R"({"id":"7","NAME":{"newValue":"x"},"extra":1,"code":{"a":1}})"), table_));
  EXPECT_EQ(Row(7), "7|x|" + JSON(R"({"a":1})").String());  // an object's own text
  EXPECT_FALSE(Insert2DB(h_, JSON(R"({"id":8,"name":"null","code":{"value":"v"}})"), table_));
  EXPECT_EQ(Row(8), "8|NULL|v");
  corekit::Error err = Insert2DB(h_, JSON(R"([{"id":9},{"id":9},{"id":10}])"), table_);
  EXPECT_TRUE(err);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Insert2DB(h_, JSON(R"({"id":1})"), "t;drop table x").Error(), "非法的表名[t;drop table x]");
}

TEST_F(JsonTableWriteTest, Update2DBExAppliesOperations) {
  Exec("INSERT INTO " + table_ + " (id, name) VALUES (1,'a'),(2,'b')");
  auto [n, err] = Update2DBEx(h_, JSON(R"([{"__type":"delete","id":1},{"id":2,"name":"b2"},{"id":3,"name":"c"}])"),
                              table_, "id");
  EXPECT_FALSE(err) << err.Error();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(Row(1), "<none>");
  EXPECT_EQ(Row(2), "2|b2|NULL");
  EXPECT_EQ(Row(3), "3|c|NULL");

  auto [n2, err2] = Update2DBEx(h_, JSON(R"([{"id":4,"name":"d"},{"__type":"insert","id":4}])"), table_, "");
  EXPECT_EQ(n2, 1);
  EXPECT_TRUE(err2);
  EXPECT_EQ(Update2DBEx(h_, JSON(R"({"id":1})"), table_, "id or 1=1").second.Error(), "非法的字段名[id or 1=1]");
  EXPECT_EQ(Update2DBEx(h_, JSON(R"({"id":1})"), table_ + " t", "id").second.Error(),
            "非法的表名[" + table_ + " t]");
}

// The sessions of an "mssql" datasource read backslashes as plain
// characters: every writer escapes quotes only, so a backslash is stored
// once.
TEST_F(JsonTableWriteTest, WritersEscapeForAnMssqlDatasource) {
  const std::string ds = db_utils::testing::UniqueName("nbe");
  ConfigDatasourceAll(ds, dsn_, "mysql", "mssql", "", "");
  db_utils::DBHelper h = db_utils::NewDBHelperEx(ds);
  ASSERT_FALSE(Insert2DB(h, JSON(R"({"id":1,"name":"a\\b'c"})"), table_));
  ASSERT_FALSE(Update2DBEx(h, JSON(R"({"id":2,"name":"d\\e"})"), table_, "id").second);
  auto [columns, err] = h.GetColumns(table_);
  ASSERT_FALSE(err);
  db_utils::RecUpbuilderEx b;
  b.ConfigUptable(table_);
  b.ConfigKeyFields("id");
  EXPECT_EQ(UpdateDelta2DB(h, columns, b, JSON(R"({"RowState":"Inserted","Current":{"id":3,"name":"f\\g"}})"))
                .first,
            1);
  EXPECT_EQ(Row(1), "1|a\\b'c|NULL");
  EXPECT_EQ(Row(2), "2|d\\e|NULL");
  EXPECT_EQ(Row(3), "3|f\\g|NULL");
  RemoveDatasource(ds);
}

TEST_F(JsonTableWriteTest, UpdateDelta2DB) {
  Exec("INSERT INTO " + table_ + " (id, name) VALUES (1,'a')");
  auto [columns, err] = h_.GetColumns(table_);
  ASSERT_FALSE(err);
  auto apply = [&](std::string_view delta) {
    db_utils::RecUpbuilderEx b;
    b.ConfigUptable(table_);
    b.ConfigKeyFields("id");
    return UpdateDelta2DB(h_, columns, b, JSON(delta));
  };
  EXPECT_EQ(apply(R"({"RowState":"Modified","Original":{"id":1},"Current":{"id":5,"name":"e","x":1}})").first, 1);
  EXPECT_EQ(Row(5), "5|e|NULL");
  EXPECT_EQ(apply(R"({"RowState":"Inserted","Current":{"id":6,"code":"f"}})").first, 1);
  EXPECT_EQ(apply(R"({"RowState":"Deleted","Original":{"id":6}})").first, 1);
  EXPECT_EQ(apply(R"({"RowState":"Other","Original":{"id":5}})").first, 0);
  EXPECT_EQ(apply(R"({"RowState":"Deleted"})").first, 0);
  EXPECT_EQ(Count(), 1);
}

}  // namespace
}  // namespace PrjDBUtils
