/*
 * Tests record filling and column lookup on plain values, and DBHelper against a running database
 * server. The fixture gives each database test its own datasource and table under unique names and
 * removes both afterwards. Without a server those tests are skipped, or fail under CI.
 */
#include "hux/goutils/db-utils/db_helper.h"

#include <gtest/gtest.h>

#include "corekit/bytes.h"
#include "hux/goutils/db-utils/db_testing.h"

namespace db_utils {
namespace {

// The fields cover the ways a column is chosen: Name by its field tag, Score by its id tag, the
// others by their own names. Age is an int32_t, a kind with no AssignField overload, so its
// starting 9 shows that it was left alone.
struct UserRec {
  std::string Name;
  int32_t Age = 9;
  int64_t Score = 0;
  double Ratio = 0;
  corekit::Time At;
  static constexpr auto QvFields() {
    return qvsvalue::FieldList(qvsvalue::Field("Name", &UserRec::Name, R"(field:"user_name")"),
                               qvsvalue::Field("Age", &UserRec::Age), qvsvalue::Field("Score", &UserRec::Score, R"(id:"score")"),
                               qvsvalue::Field("Ratio", &UserRec::Ratio), qvsvalue::Field("At", &UserRec::At));
  }
};

TEST(AssignObjFromRecTest, FillsFieldsByColumnName) {
  UserRec r;
  std::vector<SqlValue> row{SqlValue{corekit::Bytes(std::string("tom"))}, SqlValue{corekit::Bytes(std::string("42"))},
                            SqlValue{corekit::Bytes(std::string("7"))}, SqlValue{corekit::Bytes(std::string("0.5"))}};
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(AssignObjFromRec(&r, row, {"user_name", "Age", "score", "ratio"}));
  // Age finds its column and is reported; Ratio and At find none and are passed over without a
  // message.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "unkown type:int32");
  EXPECT_EQ(r.Name, "tom");
  EXPECT_EQ(r.Age, 9);
  EXPECT_EQ(r.Score, 7);
  EXPECT_EQ(r.Ratio, 0);  // "ratio" is not "Ratio": names match exactly
  EXPECT_EQ(AssignObjFromRec<UserRec>(nullptr, row, {}).Error(), "obj必须为结构体指针");
}

TEST(FindColumnByNameTest, IgnoresCase) {
  ColumnTypes cols{{"ID", "INT"}, {"Name", "VARCHAR"}};
  ASSERT_NE(FindColumnByName(cols, "name"), nullptr);
  EXPECT_EQ(FindColumnByName(cols, "name")->DatabaseTypeName, "VARCHAR");
  EXPECT_EQ(FindColumnByName(cols, "x"), nullptr);
}

class DBHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORIN_REQUIRE_MYSQL_IN_SETUP(dsn_);
    ds_ = testing::UniqueName("helper");
    table_ = testing::UniqueName("helper");
    ConfigDatasource(ds_, dsn_, "mysql", "mysql", "", "");
    h_ = NewDBHelperEx(ds_);
    ASSERT_FALSE(h_.ExecuteEx("CREATE TABLE " + table_ + " (id INT PRIMARY KEY, name VARCHAR(20))").second);
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped the test; an empty dsn_ means nothing was created.
    if (dsn_.empty()) return;
    // A fresh helper does not depend on the transaction or error a test left in h_. The table goes
    // first, since dropping it needs the datasource.
    DBHelper h = NewDBHelperEx(ds_);
    h.ExecuteEx("DROP TABLE IF EXISTS " + table_);
    RemoveDatasource(ds_);
  }
  // Counts through its own helper, outside any transaction open on h_. A failed query yields -1,
  // which no expected count equals.
  int64_t Count() {
    DBHelper h = NewDBHelperEx(ds_);
    return std::stoll(h.GetFirstValAsString("SELECT COUNT(*) FROM " + table_, "-1").first);
  }
  std::string dsn_, ds_, table_;
  DBHelper h_;
};

TEST_F(DBHelperTest, TransactionsAndTrace) {
  std::vector<std::string> traced;
  // The callback holds a reference to the local traced, while h_ outlives the test body, so h_
  // must run no statement after it.
  h_.onsqlfunc = [&](const corekit::Error& err, std::string_view sql, const corekit::Args&) {
    traced.push_back(std::string(sql) + (err ? "!" : ""));
  };
  ASSERT_FALSE(h_.BeginTrans());
  ASSERT_FALSE(h_.ExecuteEx("INSERT INTO " + table_ + " VALUES (1,'a')").second);
  EXPECT_FALSE(h_.Commit());
  EXPECT_EQ(h_.Commit().Error(), "尚未开启事务!");
  EXPECT_EQ(h_.Rollback().Error(), "尚未开启事务!");
  h_.AutoDoneTrans();  // nothing open
  EXPECT_EQ(Count(), 1);
  // Only the insert is traced: begin and commit do not pass through run, and Count uses another
  // helper.
  EXPECT_EQ(traced.size(), 1u);

  ASSERT_FALSE(h_.BeginTrans());
  EXPECT_TRUE(h_.ExecuteEx("INSERT INTO nosuch VALUES (1)").second);
  EXPECT_FALSE(h_.ExecuteEx("INSERT INTO " + table_ + " VALUES (2,'b')").second);
  h_.AutoDoneTrans();  // one failure since creation: rolled back
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(traced.at(1), "INSERT INTO nosuch VALUES (1)!");
}

TEST_F(DBHelperTest, ReadersAndReopenAfterReconfiguration) {
  ASSERT_FALSE(h_.ExecuteEx("INSERT INTO " + table_ + " VALUES (1,'a')").second);
  auto [cols, err] = h_.GetColumns(table_);
  ASSERT_FALSE(err);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[1].DatabaseTypeName, "VARCHAR");
  EXPECT_EQ(h_.GetColumns("t;drop").second.Error(), "非法的表名[t;drop]");
  EXPECT_TRUE(h_.Exists("SELECT 1 FROM " + table_ + " WHERE id=?", corekit::MakeArgs(1)).first);
  EXPECT_FALSE(h_.Exists("SELECT 1 FROM " + table_ + " WHERE id=2").first);
  EXPECT_EQ(h_.GetFirstValAsString("SELECT name FROM " + table_ + " WHERE id=2", "none").first, "none");

  // Holding the old pool keeps its address from being reused, so the comparison below really shows
  // a new pool.
  SqlDBPtr before = h_.db;
  // The parameter can be appended with & because dsn_ already ends in ?parseTime=true.
  ConfigDatasource(ds_, dsn_ + "&loc=UTC", "mysql", "mysql", "", "");
  EXPECT_EQ(h_.GetFirstValAsString("SELECT name FROM " + table_, "").first, "a");
  EXPECT_NE(h_.db, before);
  EXPECT_FALSE(h_.Close());
  EXPECT_EQ(h_.db, nullptr);
}

}  // namespace
}  // namespace db_utils
