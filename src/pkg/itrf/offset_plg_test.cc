/*
 * Runs the frame offset plugin on the ITRF2008 fixture and on small texts and downloads made in
 * the tests, through its conversion calls and its status pages. The plugin types are registered
 * before a plugin is created, since creation goes by type name. The checks cover converted values,
 * codes and points without data, and the rule that a refused file or download leaves the nodes in
 * use as they were.
 */
#include "pkg/itrf/offset_plg.h"

#include <gtest/gtest.h>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "pkg/itrf/frames_testing.h"
#include "pkg/itrf/register.h"

namespace itrf {
namespace {

// Around the fixture's nodes (114-115E, 30-31N).
constexpr const char* kOutline = "113.9 29.9,115.1 29.9,115.1 31.1,113.9 31.1";

class FrameOffsetTest : public ::testing::Test {
 protected:
  void SetUp() override { Register(); }
  // The extra text goes in just before the closing brace, so it must bring its own leading comma.
  std::shared_ptr<VrsITRFOffsetPlg> make(const std::string& file, const std::string& extra = "") {
    return dem::testing::MakePlug<VrsITRFOffsetPlg>(
        "gnss.vrs.itrf.offset", "off1",
        R"({"local-file":")" + file + R"(","coverage-outline":")" + kOutline + R"(")" + extra + "}");
  }
  corekit::TempDir dir;
};

TEST_F(FrameOffsetTest, Itrf2008ToItrf2014MatchesTheHelmertTransform) {
  auto p = make(dem::testing::Fixture("itrf2008_offset.txt"));
  for (const auto& row : testing::CheckTable()) {
    // In this plugin's numbering code 3 is ITRF2008 and code 4 is ITRF2014.
    auto r = p->ItrfOffset({}, row.itrf2008[0], row.itrf2008[1], row.itrf2008[2], 3, 4, {});
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.x, row.itrf2014At2016[0], testing::kTolerance);
    EXPECT_NEAR(r.y, row.itrf2014At2016[1], testing::kTolerance);
    EXPECT_NEAR(r.z, row.itrf2014At2016[2], testing::kTolerance);
    auto back = p->ItrfOffset({}, row.itrf2014At2016[0], row.itrf2014At2016[1], row.itrf2014At2016[2], 4, 3, {});
    ASSERT_TRUE(back.ok);
    EXPECT_NEAR(back.x, row.itrf2008[0], testing::kTolerance);
    EXPECT_NEAR(back.z, row.itrf2008[2], testing::kTolerance);
  }
}

TEST_F(FrameOffsetTest, CodesOutsideTheFileHaveZeroOffsets) {
  auto p = make(dem::testing::Fixture("itrf2008_offset.txt"));
  const auto row = testing::CheckTable().front();
  const auto& q = row.itrf2008;
  // These codes have no offsets in the fixture, yet the conversion succeeds. Rounding to four
  // decimals moves a value by at most half of 0.0001, hence the bound of 0.00005.
  for (uint8_t code : {0, 1, 4, 5}) {
    SCOPED_TRACE(int(code));
    auto r = p->ItrfOffset({}, q[0], q[1], q[2], code, 4, {});
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.x, q[0], 0.00005) << "only the rounding to 0.1 mm";
  }
  // Equal codes return the input exactly through this call, without even the rounding.
  EXPECT_EQ(p->OffsetItrfXyz(2, 2, q[0], q[1], q[2]).second, (Xyz{q[0], q[1], q[2]}));
  EXPECT_FALSE(p->ItrfOffset({}, -2e6, 3e6, 5e6, 4, 4, {}).ok) << "no node around the point";
}

TEST_F(FrameOffsetTest, RefusedFilesKeepTheNodesInUse) {
  auto p = make(dem::testing::Fixture("itrf2008_offset.txt"));
  const auto q = testing::CheckTable().front().itrf2008;
  const double before = p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, {}).x;

  // Each text breaks one thing: 80E 40N lies outside kOutline, x is not a number, and the last
  // header names another type.
  struct {
    const char* name;
    const char* text;
  } rows[] = {
      {"outside the outline", "#type=itrf-offset;grid-ls=1800;grid-bs=1800\n80.0-40.0,3,1,1,1\n"},
      {"unreadable offset", "#type=itrf-offset;grid-ls=1800;grid-bs=1800\n114.0-30.0,3,1,x,1\n"},
      {"no data", "#type=other\n114.0-30.0,3,1,1,1\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir / (std::string(row.name) + ".txt");
    // RewriteFile returns an error, so a false result means the file was written.
    ASSERT_FALSE(corekit::RewriteFile(file, row.text));
    dem::testing::Reconf(*p, R"({"local-file":")" + file + R"("})");
    EXPECT_DOUBLE_EQ(p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, {}).x, before);
  }
  EXPECT_NE(dem::testing::Page(*p, "type=98&json=1").find("第2行数据无法解析:x"), std::string::npos);
}

TEST_F(FrameOffsetTest, DownloadIsTestLoadedBeforeItReplacesTheFile) {
  dem::testing::DataServer srv;
  const std::string file = dir / "off/itrf.txt";
  srv.Set(dem::testing::FixtureText("itrf2008_offset.txt"));
  auto p = make(file, R"(,"url":")" + srv.URL("/itrf.txt") + R"(")");
  const auto q = testing::CheckTable().front();
  // The file did not exist when the plugin was created, so a correct value here shows that the
  // download was already stored and loaded.
  EXPECT_NEAR(p->ItrfOffset({}, q.itrf2008[0], q.itrf2008[1], q.itrf2008[2], 3, 4, {}).x, q.itrf2014At2016[0],
              testing::kTolerance);

  srv.Set("114.0-30.0,3,1,1,1\n");
  EXPECT_NE(dem::testing::Page(*p, "type=96").find("没有解析到任何数据"), std::string::npos);
  EXPECT_EQ(corekit::ReadFile(file).first, dem::testing::FixtureText("itrf2008_offset.txt"));

  // The page takes frame names instead of codes, and blh is longitude, latitude, height.
  const std::string reply = dem::testing::Page(*p, "type=3&srcitrf=itrf2008&dstitrf=itrf2014&blh=114.3,30.2,25");
  EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
  EXPECT_EQ(dem::testing::Page(*p, "type=3&blh=114.3,30.2"), R"({"code":-1,"msg":"srcitrf is empty!"})");
}

// Without a coverage-outline the declared default applies. It spans about 87 to 95.5E, so the
// fixture's nodes at 114 to 115E fall outside it.
TEST(OffsetCoverage, DefaultOutlineRefusesAFileOutsideIt) {
  Register();
  auto p = dem::testing::MakePlug<VrsITRFOffsetPlg>(
      "gnss.vrs.itrf.offset", "off2", R"({"local-file":")" + dem::testing::Fixture("itrf2008_offset.txt") + R"("})");
  EXPECT_FALSE(p->OffsetItrfXyz(3, 4, 1, 2, 3).first);
  EXPECT_FALSE(dem::testing::Page(*p, "type=2").empty()) << "the uncovered sample points";
  dem::testing::Reconf(*p, R"({"skip-check-valid":1})");
  EXPECT_EQ(dem::testing::Page(*p, "type=95"), R"({"code":0})");
  // This shows that nodes are loaded, not that an offset was interpolated: the codes are equal,
  // and the point (1, 2, 3) metres lies near the Earth's centre.
  EXPECT_TRUE(p->OffsetItrfXyz(3, 3, 1, 2, 3).first);
}

}  // namespace
}  // namespace itrf
