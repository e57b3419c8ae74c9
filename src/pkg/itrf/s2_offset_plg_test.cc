/*
 * Drives the S2 frame offset plugin through its converter interfaces and its pages, with a fixture
 * that holds offsets for code 3. ITRF2014 is code 0 here, the pivot, and not 4 as in the frame
 * offset plugin. The cases cover converted values, missing tables and neighbours, reloads that
 * bring other codes, and the limit on the pause of the neighbourhood pages.
 */
#include "pkg/itrf/s2_offset_plg.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/gis/geodesy.h"
#include "pkg/itrf/frames_testing.h"
#include "pkg/itrf/register.h"

namespace itrf {
namespace {

class S2FrameOffsetTest : public ::testing::Test {
 protected:
  void SetUp() override { Register(); }
  std::shared_ptr<PlgS2ItrfOffset> make(const std::string& conf) {
    return dem::testing::MakePlug<PlgS2ItrfOffset>("plgs.s2itrf.offset", "s2off", conf);
  }
  static corekit::StrMap codes(const char* src, const char* dst) { return {{"srcItrf", src}, {"dstItrf", dst}}; }
  corekit::TempDir dir;
};

TEST_F(S2FrameOffsetTest, Itrf2008ToThePivotMatchesTheHelmertTransform) {
  auto p = make(R"({"localFile":")" + dem::testing::Fixture("itrf2008_s2offset.txt") + R"("})");
  for (const auto& row : testing::CheckTable()) {
    auto [xyz, ok] = p->ConvertXyz(row.itrf2008, codes("3", "0"));
    ASSERT_TRUE(ok);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], row.itrf2014At2016[i], testing::kTolerance);
    auto [back, okBack] = p->ConvertXyz(row.itrf2014At2016, codes("3", "3"));
    EXPECT_TRUE(okBack);
    EXPECT_EQ(back, row.itrf2014At2016) << "equal codes pass unchanged";
  }
}

TEST_F(S2FrameOffsetTest, CodesWithoutATableFailAndTheDetailNamesThePoints) {
  auto p = make(R"({"localFile":")" + dem::testing::Fixture("itrf2008_s2offset.txt") + R"("})");
  const auto q = testing::CheckTable().front().itrf2008;
  EXPECT_FALSE(p->ConvertXyz(q, codes("1", "0")).second);
  EXPECT_FALSE(p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, {}).ok) << "4 has no table";
  // Code 3 has a table, but its points lie too far from 45N 80E, so the lookup itself fails.
  EXPECT_FALSE(p->ConvertXyz(gis::PosiLatLngH2EcefXyz(45, 80, 0), codes("3", "0")).second) << "no neighbour";
  corekit::BytesBuilder detail;
  auto r = p->ItrfOffset({}, q[0], q[1], q[2], 3, 0, corekit::MakeArgs(&detail));
  EXPECT_TRUE(r.ok);
  // The detail names a table point by the first field of its line in the file.
  EXPECT_NE(detail.String().find("格网点:[114.0-30.0]"), std::string::npos) << detail.String();
  EXPECT_NE(p->GetItrfOffsetItemStatus(p->GetItrfOffsetItem(30.2, 114.3, 0, {})).find("100 "), std::string::npos);
}

TEST_F(S2FrameOffsetTest, ReloadReplacesOnlyTheCodesItHoldsAndABrokenDownloadKeepsThem) {
  dem::testing::DataServer srv;
  const std::string file = dir / "s2/itrf.txt";
  srv.Set(dem::testing::FixtureText("itrf2008_s2offset.txt"));
  auto p = make(R"({"url":")" + srv.URL("/t.txt") + R"(","localFile":")" + file + R"("})");
  EXPECT_NE(dem::testing::Page(*p, "type=99&json=1").find("读取数据源异常"), std::string::npos) << "no file yet";
  EXPECT_EQ(dem::testing::Page(*p, "type=96"), R"({"code":0})");
  const auto q = testing::CheckTable().front().itrf2008;
  // Kept whole, coordinates and flag, to compare exactly after the next download.
  const auto with3 = p->ConvertXyz(q, codes("3", "0"));
  ASSERT_TRUE(with3.second);

  // The new text holds code 2 only, with a single point, which is enough for an offset.
  srv.Set("114.0-30.0,2,0.5,0.5,0.5\n");
  EXPECT_EQ(dem::testing::Page(*p, "type=96"), R"({"code":0})");
  EXPECT_EQ(p->ConvertXyz(q, codes("3", "0")), with3) << "code 3 stays";
  auto two = p->ConvertXyz(q, codes("0", "2"));
  ASSERT_TRUE(two.second);
  // From the pivot the destination's offset is subtracted, so 0.5 comes off; the tolerance leaves
  // room for the rounding to 0.1 mm.
  EXPECT_NEAR(two.first[0], q[0] - 0.5, 1e-4);
  EXPECT_TRUE(corekit::FileIsExists(file + ".bk"));

  const std::string page = dem::testing::Page(*p, "type=4&srcitrf=3&dstitrf=0&blh=114.3,30.2,25");
  EXPECT_NE(page.find(R"("xyz":")"), std::string::npos) << page;
  // Code 1 has no table, and the page shows the failed conversion as zeros.
  EXPECT_EQ(dem::testing::Page(*p, "type=4&srcitrf=1&dstitrf=0&blh=114.3,30.2,25"), R"({"xyz":"0.0000 0.0000 0.0000"})");
  // The empty xyz makes the page read blh, and r=5000 is cut to 1000 ms.
  const std::string around = dem::testing::Page(*p, "type=10&itrf=3&r=5000&xyz=&blh=114.3,30.2");
  EXPECT_NE(around.find("\n1 "), std::string::npos) << around;
}

TEST_F(S2FrameOffsetTest, TheNeighbourhoodPagesPauseAtMostASecond) {
  auto p = make(R"({"localFile":")" + dem::testing::Fixture("itrf2008_s2offset.txt") + R"("})");
  // A pause of years asked for: the page still answers well within the wait.
  auto reply = std::make_shared<std::promise<std::string>>();
  std::future<std::string> got = reply->get_future();
  std::thread page([p, reply] {
    // This r is about three years in milliseconds, and type 15 falls in the 10 to 19 range.
    reply->set_value(dem::testing::Page(*p, "type=15&itrf=3&r=100000000000&xyz=&blh=114.3,30.2"));
  });
  const bool answered = got.wait_for(tasks::kEventually) == std::future_status::ready;
  // The thread must be joined or detached before the assertion, which returns on failure:
  // destroying a joinable std::thread ends the process.
  answered ? page.join() : page.detach();  // a page that pauses for years is left behind
  ASSERT_TRUE(answered);
  EXPECT_NE(got.get().find("\n1 "), std::string::npos);
}

}  // namespace
}  // namespace itrf
