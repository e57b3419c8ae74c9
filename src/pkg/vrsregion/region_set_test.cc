#include "pkg/vrsregion/region_set.h"

#include <gtest/gtest.h>

#include "pkg/vrsregion/regions_testing.h"
#include "pkg/vrsregion/triangles.h"

namespace vrsregion {
namespace {

using testing::Fixture;

TEST(CountTriangles, BaselineRules) {
  struct {
    const char* name;
    std::vector<baseLine> lines;
    int64_t triangles;
  } rows[] = {
      {"three sides", {{0, 1}, {1, 2}, {0, 2}}, 1},
      {"a side twice, then a third station", {{0, 1}, {0, 1}, {0, 2}}, 0},
      {"one baseline", {{0, 1}}, 0},
      {"four stations, all six baselines", {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {1, 3}}, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CountTriangles(row.lines, [](auto&&...) {}), row.triangles);
  }
}

class RegionSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* id : {"r1", "2", "r4"}) {
      ASSERT_FALSE(set.AddRegionDetail(id, Fixture(std::string(id) + ".json"), [&](const std::string& w) {
        warnings += w + "\n";
      }));
    }
  }
  vrsRegions set;
  std::string warnings;
};

TEST_F(RegionSetTest, InsideOutsideAndOnAnEdge) {
  ASSERT_EQ(set.Regions().size(), 2u);
  EXPECT_NE(warnings.find("[r4]:缺少基线"), std::string::npos) << warnings;

  EXPECT_EQ(set.GetRegionID(114.25, 30.1667), "r1") << "inside the triangle";
  EXPECT_FALSE(set.GetRequestBlh(30.1667, 114.25, 20).second) << "covered points keep their own";

  EXPECT_EQ(set.GetRegionID(114.25, 30.0), "r1") << "on the edge A-B";
  EXPECT_EQ(set.GetRegionID(80, 45), "") << "far from every station";
  EXPECT_FALSE(set.GetRequestBlh(45, 80, 20).second);
  EXPECT_EQ(set.GetRegionID(0, 0), "");
  EXPECT_EQ(set.GetRegionID(116.2, 33.0), "") << "stations of a skipped region are not recorded";

  auto [r, ok] = set.GetRequestBlh(29.98, 113.99, 20);
  ASSERT_TRUE(ok) << "just outside, next to station A";
  EXPECT_NEAR(r[0], 30.0, 1e-6) << "clamped to the edge's end at A";
  EXPECT_NEAR(r[1], 114.0, 1e-6);
  EXPECT_EQ(r[2], 20);
}

TEST_F(RegionSetTest, OverlappingTrianglesCancel) {
  EXPECT_NE(set.GetRegionGeoJSON("2").first.find("MultiPolygon"), std::string::npos);
  // Inside the square every point lies in two of its four triangles.
  EXPECT_EQ(set.GetRegionID(115.3, 31.2), "2") << "from the nearest station";
  auto [r, ok] = set.GetRequestBlh(31.2, 115.3, 5);
  EXPECT_TRUE(ok) << "not covered, so a point on a baseline";
  EXPECT_EQ(set.GetRegionGeoJSON("nope").second.Error(), "region not found");
}

TEST(RegionSet, SkipsRegionsWithoutStationsOrTriangles) {
  vrsRegions set;
  std::string warnings;
  auto warn = [&](const std::string& w) { warnings += w + "\n"; };
  EXPECT_FALSE(set.AddRegionDetail("a", "", warn));
  EXPECT_FALSE(set.AddRegionDetail("b", R"({"baselines":["A-B","B-C"]})", warn));
  EXPECT_FALSE(set.AddRegionDetail("c", R"({"stalist":[],"baselines":["A-B","B-C"]})", warn));
  EXPECT_TRUE(set.AddRegionDetail("d", "not json", warn));
  // Stations of a region without a triangle still answer for their region.
  const std::string r1 = Fixture("r1.json");
  const std::string noTriangle = r1.substr(0, r1.find("\"baselines\"")) + R"("baselines":["A-B","A-B","A-C"]})";
  EXPECT_FALSE(set.AddRegionDetail("e", noTriangle, warn));
  EXPECT_EQ(set.GetRegionID(114.01, 30.01), "e");
  EXPECT_EQ(warnings, "[a]:响应详细数据为空\n[b]:缺少基站数据\n[c]缺少有效三角形\n[e]缺少有效三角形\n");
  EXPECT_TRUE(set.Regions().empty());
}

}  // namespace
}  // namespace vrsregion
