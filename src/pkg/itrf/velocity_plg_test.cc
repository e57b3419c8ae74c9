#include "pkg/itrf/velocity_plg.h"

#include <gtest/gtest.h>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "corekit/time_text.h"
#include "pkg/itrf/frames_testing.h"
#include "pkg/itrf/register.h"

namespace itrf {
namespace {

corekit::Time utc(const char* text) { return corekit::TryStrToTime(text, corekit::Zone::UTC(), corekit::Time()); }

class FrameVelocityTest : public ::testing::Test {
 protected:
  void SetUp() override { Register(); }
  std::shared_ptr<VrsITRFVelocityPlg> make(const std::string& conf) {
    return dem::testing::MakePlug<VrsITRFVelocityPlg>("gnss.vrs.itrf.velocity", "vel1", conf);
  }
  corekit::TempDir dir;
};

TEST(EpochOf, CountsTheDayInTheTimesOwnZone) {
  EXPECT_DOUBLE_EQ(EpochOf(utc("2024-01-01 10:00:00")), 2024 + 1 / 365.25);
  const corekit::Time late = utc("2023-12-31 23:30:00");
  EXPECT_DOUBLE_EQ(EpochOf(late), 2023 + 365 / 365.25);
  EXPECT_DOUBLE_EQ(EpochOf(late.In(corekit::Zone::Fixed("CST", 8 * 3600))), 2024 + 1 / 365.25);
}

TEST_F(FrameVelocityTest, Itrf2008ToItrf2014AtAnEpochMatchesTheHelmertTransform) {
  auto p = make(R"({"local-file":")" + dem::testing::Fixture("itrf2008_velocity.txt") + R"("})");
  const corekit::Time t = utc("2024-01-01 12:00:00");
  for (const auto& row : testing::CheckTable()) {
    auto r = p->ItrfOffset({}, row.itrf2008[0], row.itrf2008[1], row.itrf2008[2], 3, 4, corekit::MakeArgs(t));
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.x, row.itrf2014At2024[0], testing::kTolerance);
    EXPECT_NEAR(r.y, row.itrf2014At2024[1], testing::kTolerance);
    EXPECT_NEAR(r.z, row.itrf2014At2024[2], testing::kTolerance);
  }
}

TEST_F(FrameVelocityTest, FramesWithoutGridsFailAndThePivotPasses) {
  auto p = make(R"({"local-file":")" + dem::testing::Fixture("itrf2008_velocity.txt") + R"("})");
  const auto q = testing::CheckTable().front().itrf2008;
  EXPECT_FALSE(p->ItrfOffset({}, q[0], q[1], q[2], 1, 4, {}).ok) << "no CGCS2000 rows";
  EXPECT_FALSE(p->ItrfOffset({}, q[0], q[1], q[2], 0, 4, {}).ok) << "code 0 is no frame here";
  auto same = p->ItrfOffset({}, q[0], q[1], q[2], 4, 4, {});
  EXPECT_TRUE(same.ok);
  EXPECT_EQ(same.x, q[0]);
  auto both = p->ItrfOffset({}, q[0], q[1], q[2], 3, 3, {});
  EXPECT_TRUE(both.ok);
  EXPECT_NEAR(both.x, q[0], 0.0001) << "both steps run, each rounded";
}

TEST_F(FrameVelocityTest, DownloadsTheFileAndKeepsTheGridsWhenALoadFails) {
  dem::testing::DataServer srv;
  srv.Set(dem::testing::FixtureText("itrf2008_velocity.txt"));
  const std::string file = dir / "vel/v.itrf";
  auto p = make(R"({"url":")" + srv.URL("/v.itrf") + R"(","local-file":")" + file + R"("})");
  const auto q = testing::CheckTable().front().itrf2008;
  const double before = p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, {}).x;
  ASSERT_NE(before, 0);
  EXPECT_EQ(corekit::ReadFile(file).first, dem::testing::FixtureText("itrf2008_velocity.txt"));

  srv.Set("114.0,30.0,3,0.1,0.1,0.1,0,0,zz\n");
  const std::string refused = dem::testing::Page(*p, "type=96");
  EXPECT_NE(refused.find(R"({"code":-1,"msg":"资源文件尝试加载异常:[ITRF2008]加载异常:)"), std::string::npos) << refused;
  EXPECT_DOUBLE_EQ(p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, {}).x, before) << "the unreadable file is refused";
  EXPECT_NE(dem::testing::Page(*p, "type=98&json=1").find("第1行数据无法解析:zz"), std::string::npos);
  EXPECT_EQ(corekit::ReadFile(file).first, dem::testing::FixtureText("itrf2008_velocity.txt")) << "the local file stays";

  const std::string reply =
      dem::testing::Page(*p, "type=3&srcitrf=itrf2008&dstitrf=itrf2014&blh=114.3,30.2,25&t1=2024-01-01");
  EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
  EXPECT_NE(reply.find("格网点:["), std::string::npos) << reply;
}

TEST_F(FrameVelocityTest, ABadFileFromTheUrlIsRefusedWithItsReasonOnTheStatusPage) {
  dem::testing::DataServer srv;
  srv.Set(dem::testing::FixtureText("itrf2008_velocity.txt"));
  auto p = make(R"({"url":")" + srv.URL("/v.itrf") + R"(","local-file":")" + std::string(dir / "v.itrf") + R"("})");
  const auto q = testing::CheckTable().front().itrf2008;
  const double before = p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, {}).x;
  ASSERT_NE(before, 0);
  const std::string grids = "\"itrf2008\":\"cnt=";
  ASSERT_NE(dem::testing::Page(*p, "type=99&json=1").find(grids), std::string::npos);

  // A step that rounds to 0, a grid of 2e11 nodes, an error page served with 200.
  for (const char* body : {"#grid-ls=0.001;grid-bs=0.001;startlng=114;startlat=30;endlng=115;endlat=31\n"
                           "114.0,30.0,3,0.1,0.1,0.1,0,0,0\n",
                           "#grid-ls=0.36;grid-bs=0.36;startlng=73;startlat=18;endlng=135;endlat=54\n"
                           "114.0,30.0,3,0.1,0.1,0.1,0,0,0\n",
                           "<html><body>Service Unavailable</body></html>\n"}) {
    SCOPED_TRACE(body);
    srv.Set(body);
    EXPECT_NE(dem::testing::Page(*p, "type=96").find(R"({"code":-1,"msg":"资源文件尝试加载异常:)"), std::string::npos);
    EXPECT_DOUBLE_EQ(p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, {}).x, before) << "the grids in use stay";
    EXPECT_EQ(corekit::ReadFile(dir / "v.itrf").first, dem::testing::FixtureText("itrf2008_velocity.txt"));
    const std::string status = dem::testing::Page(*p, "type=99&json=1");
    EXPECT_NE(status.find(grids), std::string::npos) << status;
    EXPECT_NE(status.find("下载未生效:资源文件尝试加载异常:"), std::string::npos) << status;
    EXPECT_NE(status.find("加载异常:文件" + std::string(dir / "v.itrf.tmp")), std::string::npos) << status;
  }
  // The same file put in place by hand is refused by a reload.
  ASSERT_FALSE(corekit::RewriteFile(dir / "v.itrf", "#grid-ls=1800;grid-bs=1800;startlng=nan\n114.0,30.0,3,0,0,0,0,0,0\n"));
  EXPECT_EQ(dem::testing::Page(*p, "type=95"), R"({"code":0})");
  EXPECT_DOUBLE_EQ(p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, {}).x, before);
  const std::string status = dem::testing::Page(*p, "type=99&json=1");
  EXPECT_NE(status.find("重载未生效"), std::string::npos) << status;
  EXPECT_NE(status.find("格网参数无效:startlng=nan不是数值"), std::string::npos) << status;
  ASSERT_FALSE(corekit::RewriteFile(dir / "v.itrf", dem::testing::FixtureText("itrf2008_velocity.txt")));
  srv.Set(dem::testing::FixtureText("itrf2008_velocity.txt"));
  EXPECT_EQ(dem::testing::Page(*p, "type=96"), R"({"code":0})");
  EXPECT_EQ(dem::testing::Page(*p, "type=99&json=1").find("加载异常"), std::string::npos) << "a good load clears it";
}

}  // namespace
}  // namespace itrf
