#include "pkg/dem/plg_gnss_interpose_v2023.h"

#include <gtest/gtest.h>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "pkg/dem/position_testing.h"
#include "pkg/dem/register.h"

namespace dem {
namespace {

class HeightGridTest : public ::testing::Test {
 protected:
  void SetUp() override { Register(); }
  std::shared_ptr<PlgGnssInterposeV2023> make(const std::string& conf) {
    return testing::MakePlug<PlgGnssInterposeV2023>("gnss.interpose.v2023", "h1", conf);
  }
  static double height(PlgGnssInterposeV2023& p, double lat, double lng, double h) {
    auto v = p.GetValue(1, corekit::MakeArgs(lat, lng, h));
    EXPECT_TRUE(std::any_cast<double>(&v));
    return std::any_cast<double>(v);
  }
  corekit::TempDir dir;
};

TEST_F(HeightGridTest, AnswersGridHeightsFromTheLocalFile) {
  auto p = make(R"({"local-file":")" + testing::Fixture("height_grid.bin") + R"("})");
  EXPECT_NEAR(height(*p, 30.0, 114.0, 7), 10.0, 1e-3) << "on a node";
  // Inverse great-circle distance weights, worked out on their own.
  EXPECT_NEAR(height(*p, 30.25, 114.25, 7), 30.008155493, 1e-6);
  EXPECT_NEAR(height(*p, 30.1, 114.4, 7), 25.685044988, 1e-6);
  EXPECT_NEAR(height(*p, 30.25, 114.75, 7), 33.339375534, 1e-6) << "the invalid node is left out";
  EXPECT_EQ(height(*p, 40.0, 120.0, 7.5), 7.5) << "outside the grid";
  EXPECT_FALSE(p->GetValue(2, corekit::MakeArgs(30.0, 114.0, 7.0)).has_value());
  EXPECT_FALSE(p->GetValue(1, corekit::MakeArgs(30.0, 114.0)).has_value());
  EXPECT_NE(testing::Page(*p, "type=99&json=1").find("cnt=6;startlng=114.0000;startlat:30.0000"), std::string::npos);
}

TEST_F(HeightGridTest, DownloadsAMissingFileAndKeepsTheGridWhenADownloadIsBroken) {
  testing::DataServer srv;
  srv.Set(testing::FixtureText("height_grid.bin"));
  const std::string file = dir / "dem/grid.bin";
  auto p = make(R"({"url":")" + srv.URL("/grid.bin") + R"(","local-file":")" + file + R"("})");
  EXPECT_NEAR(height(*p, 30.5, 114.5, 7), 50.0, 1e-3);
  EXPECT_EQ(corekit::ReadFile(file).first, testing::FixtureText("height_grid.bin"));
  EXPECT_NE(testing::Page(*p, "type=99&json=1").find("执行重载"), std::string::npos);

  srv.Set("<html>502 Bad Gateway</html>");
  const std::string reply = testing::Page(*p, "type=96");
  EXPECT_NE(reply.find(R"("code":-1)"), std::string::npos) << reply;
  EXPECT_NE(reply.find("内插文件尝试加载异常"), std::string::npos) << reply;
  EXPECT_NE(reply.find("md5str:"), std::string::npos) << reply;
  EXPECT_EQ(corekit::ReadFile(file).first, testing::FixtureText("height_grid.bin"));
  EXPECT_NEAR(height(*p, 30.5, 114.5, 7), 50.0, 1e-3);

  srv.Set(testing::FixtureText("height_grid.bin"));
  EXPECT_EQ(testing::Page(*p, "type=96"), R"({"code":0})");
  EXPECT_TRUE(corekit::FileIsExists(file + ".bk"));
}

// The fixture with header bytes [at, at + n) set to 0.
std::string ZeroedHeader(size_t at, size_t n) {
  std::string g = testing::FixtureText("height_grid.bin");
  EXPECT_EQ(g[0], '\x0d');
  g.replace(at, n, std::string(n, '\0'));
  return g;
}

TEST_F(HeightGridTest, ARefusedGridLeavesTheGridInUseAndSaysWhy) {
  testing::DataServer srv;
  srv.Set(testing::FixtureText("height_grid.bin"));
  const std::string file = dir / "grid.bin";
  auto p = make(R"({"url":")" + srv.URL("/grid.bin") + R"(","local-file":")" + file + R"("})");
  const std::string good = testing::Page(*p, "type=99&json=1");
  ASSERT_NE(good.find("cnt=6;"), std::string::npos) << good;
  struct {
    const char* name;
    std::string data;
    const char* why;
  } files[] = {
      {"value scale 0", ZeroedHeader(9, 4), "非法的文件头:位置比例1000, 数值比例0,"},
      {"position scale 0", ZeroedHeader(5, 4), "非法的文件头:位置比例0,"},
      {"0 columns × 0 rows", ZeroedHeader(17, 4), "列0×行0"},
      {"longitude step 0", ZeroedHeader(25, 4), "步长0/500"},
      {"header only", testing::FixtureText("height_grid.bin").substr(0, 37), "非法的数据, 数据缺失"},
      {"empty", "", "非法的数据, 数据缺失"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    srv.Set(f.data);
    EXPECT_EQ(testing::Page(*p, "type=96").rfind(R"({"code":-1,"msg":")", 0), 0u);
    EXPECT_EQ(corekit::ReadFile(file).first, testing::FixtureText("height_grid.bin")) << "the local file stays";
    const std::string refused = testing::Page(*p, "type=99&json=1");
    EXPECT_NE(refused.find("下载未生效:"), std::string::npos) << refused;
    ASSERT_FALSE(corekit::RewriteFile(file, f.data));
    EXPECT_EQ(testing::Page(*p, "type=95"), R"({"code":0})");
    EXPECT_NEAR(height(*p, 30.5, 114.5, 7), 50.0, 1e-3) << "the grid in use stays";
    const std::string page = testing::Page(*p, "type=99&json=1");
    EXPECT_NE(page.find("重载未生效"), std::string::npos) << page;
    EXPECT_NE(page.find(f.why), std::string::npos) << page;
    EXPECT_NE(page.find("cnt=6;startlng=114.0000"), std::string::npos) << page;
    EXPECT_EQ(page.find("inf"), std::string::npos) << page;
    ASSERT_FALSE(corekit::RewriteFile(file, testing::FixtureText("height_grid.bin")));
  }
}

TEST_F(HeightGridTest, OnlyAUrlCannotDownloadAndLoadsNothing) {
  testing::DataServer srv;
  srv.Set(testing::FixtureText("height_grid.bin"));
  auto p = make(R"({"url":")" + srv.URL("/grid.bin") + R"("})");
  EXPECT_EQ(srv.Hits(), 0);
  EXPECT_EQ(height(*p, 30.0, 114.0, 7), 7);
  EXPECT_NE(testing::Page(*p, "type=98&json=1").find("缺少参数, 不能进行下载"), std::string::npos);
}

TEST_F(HeightGridTest, CalculationPageReadsLongitudeFirst) {
  auto p = make(R"({"local-file":")" + testing::Fixture("height_grid.bin") + R"("})");
  const std::string reply = testing::Page(*p, "type=3&blh=114.35,30.5,0");
  EXPECT_NE(reply.find(R"("blh0":"30.500000,114.350000,50.0000")"), std::string::npos) << reply;
  EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
  EXPECT_EQ(testing::Page(*p, "type=3"), R"({"code":-1,"msg":"xyz or blh is empty!"})");
  EXPECT_NE(testing::Page(*p, "type=3&detail=1&blh=114.35,30.5").find("格网点:[114.5000-30.5000]"), std::string::npos);
}

TEST_F(HeightGridTest, LevelTwoHidesTheOwnMessages) {
  ASSERT_FALSE(corekit::RewriteFile(dir / "broken.bin", "not a grid"));
  auto p = make(R"({"local-file":")" + (dir / "broken.bin") + R"("})");
  auto count = [&] {
    const std::string page = testing::Page(*p, "type=98&json=1");
    int n = 0;
    for (size_t at = page.find("broken.bin"); at != std::string::npos; at = page.find("broken.bin", at + 1)) ++n;
    return n;
  };
  const int shown = count();
  EXPECT_GT(shown, 0) << "level 0 keeps the load warning";
  EXPECT_EQ(testing::Page(*p, "type=97&lvl=2"), "showmsg lvl >=2");
  EXPECT_EQ(testing::Page(*p, "type=95"), R"({"code":0})");
  EXPECT_EQ(count(), shown) << "the reload's warning is hidden";
}

}  // namespace
}  // namespace dem
