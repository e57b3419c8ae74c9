#include "pkg/dem/plg_s2_interpose.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "corekit/tasks/test_waits.h"
#include "pkg/dem/position_testing.h"
#include "pkg/dem/register.h"
#include "pkg/dem/s2_value_table.h"

namespace dem {
namespace {

TEST(S2ValueRows, RowRules) {
  struct {
    const char* name;
    const char* line;
    int64_t valIndex;
    bool ok;
    std::vector<double> values;
  } rows[] = {
      {"one value", "p1,30.5,114.3,12.5", 0, true, {12.5}},
      {"no value", "p1,30.5,114.3", 0, false, {}},
      {"comment", "#p1,30.5,114.3,12.5", 0, false, {}},
      {"second value selected", "p1,30.5,114.3,x,2.0", 1, true, {-99999, 2.0}},
      {"second value missing", "p1,30.5,114.3,2.0", 1, false, {}},
      {"all values, one unreadable", "p1,30.5,114.3,x,2.0", -1, false, {}},
      {"rest of the line in the fourth field", "p1,30.5,114.3,1,2,3", 0, true, {1, -99999}},
      {"blanks around the line", "  p1,30.5,114.3,7\r", 0, true, {7}},
      {"on the pole and the date line", "p1,-90,180,7", 0, true, {7}},
      {"latitude out of range", "p1,1000,114.3,5", 0, false, {}},
      {"longitude out of range", "p1,30.5,-180.5,5", 0, false, {}},
      {"not a finite number", "p1,nan,114.3,5", 0, false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    S2ValueRow r = StrTo3FloatList(row.line, -99999, row.valIndex);
    EXPECT_EQ(r.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(r.values, row.values);
    }
  }
}

class S2ValueTest : public ::testing::Test {
 protected:
  void SetUp() override { Register(); }
  std::shared_ptr<PlgS2Interpose> make(const std::string& conf) {
    return testing::MakePlug<PlgS2Interpose>("plgs.s2interpose", "s2v", conf);
  }
  corekit::TempDir dir;
};

TEST_F(S2ValueTest, WeighsTheNearestRowsAndFallsBackFarAway) {
  auto p = make(R"({"localFile":")" + testing::Fixture("s2_values.txt") + R"("})");
  auto on = p->GetValue(1, corekit::MakeArgs(30.5, 114.3, 3.0));
  ASSERT_TRUE(std::any_cast<double>(&on));
  EXPECT_NEAR(std::any_cast<double>(on), 12.5, 1e-3) << "a row at the position takes nearly all the weight";
  auto mid = std::any_cast<double>(p->GetValue(1, corekit::MakeArgs(30.505, 114.305, 3.0)));
  EXPECT_GT(mid, 12.5);
  EXPECT_LT(mid, 14.5);
  EXPECT_EQ(std::any_cast<double>(p->GetValue(1, corekit::MakeArgs(45.0, 80.0, 3.0))), 3.0) << "the fallback";
  EXPECT_FALSE(p->GetValue(1, corekit::MakeArgs(30.5, 114.3)).has_value());
  EXPECT_NE(testing::Page(*p, "type=99&json=1").find("加载数据:4, lvl:7"), std::string::npos);

  testing::Reconf(*p, R"({"valIndex":-1})");
  auto all = p->GetValue(1, corekit::MakeArgs(30.5, 114.3, 3.0));
  ASSERT_TRUE(std::any_cast<std::vector<double>>(&all));
  EXPECT_EQ(std::any_cast<std::vector<double>>(all).size(), 2u);
  // Which rows are taken follows the index: the row with no second value
  // readable goes.
  EXPECT_NE(testing::Page(*p, "type=99&json=1").find("加载数据:3, lvl:7"), std::string::npos)
      << testing::Page(*p, "type=99&json=1");
  EXPECT_NE(testing::Page(*p, "type=99&json=1").find(", 丢弃:1"), std::string::npos) << "its comment is no row";
}

TEST_F(S2ValueTest, NothingBeforeTheFirstLoad) {
  auto p = make(R"({"lvl":0})");
  EXPECT_FALSE(p->GetValue(1, corekit::MakeArgs(30.5, 114.3, 3.0)).has_value());
  EXPECT_EQ(testing::Page(*p, "type=99&json=1").find("没有设定数据源"), std::string::npos) << "level 0 loads nothing";
  EXPECT_EQ(testing::Page(*p, "type=95"), R"({"code":0})");
  EXPECT_NE(testing::Page(*p, "type=99&json=1").find("没有设定数据源"), std::string::npos);
}

TEST_F(S2ValueTest, LoadsFromTheUrlAndDownloadsIntoTheLocalFile) {
  testing::DataServer srv;
  srv.Set(testing::FixtureText("s2_values.txt"));
  auto p = make(R"({"url":")" + srv.URL("/v.txt") + R"("})");
  EXPECT_NEAR(std::any_cast<double>(p->GetValue(1, corekit::MakeArgs(30.51, 114.31, 0.0))), 14.5, 1e-3);

  const std::string file = dir / "v/values.txt";
  EXPECT_EQ(testing::Page(*p, "type=96"), R"({"code":-1,"msg":"缺少参数, 不能进行下载"})");
  ASSERT_FALSE(corekit::RewriteFile(dir / "old.txt", "p9,30.5,114.3,1.0\n"));
  testing::Reconf(*p, R"({"localFile":")" + file + R"("})");  // missing: the table stays
  EXPECT_NEAR(std::any_cast<double>(p->GetValue(1, corekit::MakeArgs(30.51, 114.31, 0.0))), 14.5, 1e-3);
  srv.Set("p1,30.5,114.3,42\n");
  EXPECT_EQ(testing::Page(*p, "type=96"), R"({"code":0})");
  EXPECT_NEAR(std::any_cast<double>(p->GetValue(1, corekit::MakeArgs(30.5, 114.3, 0.0))), 42, 1e-3);
  EXPECT_EQ(corekit::ReadFile(file).first, "p1,30.5,114.3,42\n");

  srv.Set("");
  EXPECT_EQ(testing::Page(*p, "type=96"), R"({"code":-1,"msg":")" + srv.URL("/v.txt") + R"(, 返回数据为空"})");
}

TEST_F(S2ValueTest, ASourceWithoutUsableRowsKeepsTheTableInUse) {
  testing::DataServer srv;
  srv.Set(testing::FixtureText("s2_values.txt"));
  auto p = make(R"({"url":")" + srv.URL("/v.txt") + R"("})");
  ASSERT_NEAR(std::any_cast<double>(p->GetValue(1, corekit::MakeArgs(30.51, 114.31, 0.0))), 14.5, 1e-3);
  for (const char* body :
       {"<html><body>Service Unavailable</body></html>\n", "# only a comment\np1,x,y,1\n", "p1,1000,5000,5\n"}) {
    SCOPED_TRACE(body);
    srv.Set(body);
    EXPECT_EQ(testing::Page(*p, "type=95"), R"({"code":0})");
    EXPECT_NEAR(std::any_cast<double>(p->GetValue(1, corekit::MakeArgs(30.51, 114.31, 0.0))), 14.5, 1e-3);
    const std::string status = testing::Page(*p, "type=99&json=1");
    EXPECT_NE(status.find("读取数据源异常:" + srv.URL("/v.txt") + ": 没有可用的数据行"), std::string::npos) << status;
  }
}

TEST_F(S2ValueTest, TheTableInUseAnswersWhileAReloadFetchesTheSource) {
  tasks::Gate gate;
  testing::DataServer srv;
  srv.Set(testing::FixtureText("s2_values.txt"));
  auto p = make(R"({"url":")" + srv.URL("/v.txt") + R"("})");
  auto value = [&] { return std::any_cast<double>(p->GetValue(1, corekit::MakeArgs(30.51, 114.31, 0.0))); };
  ASSERT_NEAR(value(), 14.5, 1e-3);

  srv.Set("p2,30.51,114.31,99\n");
  srv.HoldAt(&gate);
  const int before = srv.Hits();
  tasks::BlockingCall reload([&] { testing::Page(*p, "type=95"); });
  ASSERT_TRUE(tasks::Eventually([&] { return srv.Hits() > before; }));
  double during = 0;
  tasks::BlockingCall ask([&] { during = value(); });
  EXPECT_TRUE(tasks::Eventually([&] { return ask.Returned(); })) << "a value request waits for the transfer";
  ask.Join();
  EXPECT_NEAR(during, 14.5, 1e-3) << "the table in use, not one being filled";
  gate.Open();
  reload.Join();
  EXPECT_NEAR(value(), 99, 1e-3);
}

TEST_F(S2ValueTest, CalculationPageListsTheWeightedValues) {
  auto p = make(R"({"localFile":")" + testing::Fixture("s2_values.txt") + R"(","valIndex":-1})");
  const std::string reply = testing::Page(*p, "type=3&blh=114.3,30.5,0");
  EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
  EXPECT_NE(reply.find(R"("vlst":"[)"), std::string::npos) << reply;
  EXPECT_NE(testing::Page(*p, "type=3&detail=1&blh=114.3,30.5").find("格网点:[p1]"), std::string::npos);
}

}  // namespace
}  // namespace dem
