/*
 * Checks table sizing, the filing of records under nodes, and interpolation, each on tables built
 * inside the test. Most use 3 columns by 2 rows from (30, 114) in steps of 0.5, small enough to
 * work out indexes by hand. Refusals are judged by the error and by the table being unchanged
 * afterwards.
 */
#include "hux/goutils/gis/grid_interpose_vlst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace gis {
namespace {

TEST(GisInterposeVlst, TableSizeFromSpanAndRoundedSteps) {
  GisInterposeVlst t;
  ASSERT_FALSE(t.ConfigOptions(73, 18, 135, 54, 0.5, 0.5));
  EXPECT_EQ(t.Status(), "cnt=9125;startlng=73.0000;startlat:18.0000;gridlng=0.5000;gridlat=0.5000");  // 125 × 73
  EXPECT_FALSE(t.AddVallst(54, 135, {1}));
  EXPECT_EQ(t.AddVallst(54, 135.5, {1}).Error(), "非法的数据记录") << "past the last column";
  EXPECT_EQ(t.AddVallst(54.5, 73, {1}).Error(), "非法的数据记录");
  // The step becomes 0.333333, so 1 / 0.333333 is just over 3, rounds up to 4 and gives 5 columns.
  ASSERT_FALSE(t.ConfigOptions(0, 0, 1, 1, 0.3333333333, 0.5));
  EXPECT_EQ(t.Status(), "cnt=15;startlng=0.0000;startlat:0.0000;gridlng=0.3333;gridlat=0.5000")
      << "step 0.333333: 5 columns, 3 rows";
}

// 0.001 / 3600 is about 0.00000028 and becomes 0 at 6 decimals. The 2000 × 2000 case has 999.5 /
// 0.5 + 1 = 2000 columns and 2001 rows, so 4002000 nodes, just over the limit of 4000000.
TEST(GisInterposeVlst, RefusesGridsWithoutASaneNodeCount) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct {
    const char* name;
    double sl, sb, el, eb, ls, bs;
  } rows[] = {
      {"step rounds to 0", 114, 30, 115, 31, 0.001 / 3600, 0.001 / 3600},
      {"0.36 arc-seconds over China", 73, 18, 135, 54, 0.0001, 0.0001},
      {"18 arc-seconds over China", 73, 18, 135, 54, 0.005, 0.005},
      {"one row past 2000 × 2000", 0, 0, 999.5, 1000, 0.5, 0.5},
      {"negative step", 114, 30, 115, 31, -0.5, 0.5},
      {"end below start", 114, 30, 113, 31, 0.5, 0.5},
      {"step not a number", 114, 30, 115, 31, nan, 0.5},
      {"endless span", 114, 30, inf, 31, 0.5, 0.5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GisInterposeVlst t;
    // A valid table comes first, so that a refusal which cleared or resized it would show in
    // Status().
    ASSERT_FALSE(t.ConfigOptions(114, 30, 115, 30.5, 0.5, 0.5));
    auto err = t.ConfigOptions(row.sl, row.sb, row.el, row.eb, row.ls, row.bs);
    EXPECT_NE(err.Error().find("格网参数无效"), std::string::npos) << err.Error();
    EXPECT_EQ(t.Status(), "cnt=6;startlng=114.0000;startlat:30.0000;gridlng=0.5000;gridlat=0.5000")
        << "the table stays as it was";
  }
}

// Positions round to the nearest row and column: 29.9 is 0.2 steps below the start and belongs to
// row 0, while 29.7 is 0.6 steps below and falls to row -1. Refused records do not count, which
// leaves 2.
TEST(GisInterposeVlst, RecordsLandOnTheirNearestNodeInsideTheTable) {
  GisInterposeVlst t;
  ASSERT_FALSE(t.ConfigOptions(114, 30, 115, 30.5, 0.5, 0.5));  // 3 columns, 2 rows
  struct {
    const char* name;
    double lat, lng;
    bool ok;
  } rows[] = {
      {"0.2 steps below the start", 30 - 0.1, 114, true},
      {"0.6 steps below the start", 30 - 0.3, 114, false},
      {"last node", 30.5, 115, true},
      {"one column past the last, row 0", 30, 115.5, false},
      {"west of the table", 30, 113.7, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(!t.AddVallst(row.lat, row.lng, {1, 2}), row.ok);
  }
  EXPECT_EQ(t.Count(), 2);
  auto [v, b, l] = t.FindBaseItemByBLEx(30, 114);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (std::vector<double>{1, 2}));
  EXPECT_EQ(b, 29.9) << "the position given with the record";
  auto [none, nb, nl] = t.FindBaseItemByBLEx(30.5, 115.5);
  EXPECT_FALSE(none);
  EXPECT_EQ(nb, 0);
  // Column 3 of row 0 would share index 3 with this node, so an empty list proves that the refused
  // record at (30, 115.5) was not stored here.
  auto [row1col0, rb, rl] = t.FindBaseItemByBLEx(30.5, 114);
  ASSERT_TRUE(row1col0);
  EXPECT_TRUE(row1col0->empty());
}

TEST(GisInterposeVlst, WeightsByDistanceToTheStoredPositions) {
  GisInterposeVlst t;
  EXPECT_EQ(t.GetValue(30, 114, nullptr), (std::pair<bool, std::vector<double>>{false, {}}));
  ASSERT_FALSE(t.ConfigOptions(114, 30, 115, 30.5, 0.5, 0.5));
  ASSERT_FALSE(t.AddVallst(30, 114, {10, 100}));
  ASSERT_FALSE(t.AddVallst(30, 114.5, {20, 200}));

  auto [onNode, atNode] = t.GetValue(30, 114, nullptr);
  ASSERT_TRUE(onNode);
  EXPECT_NEAR(atNode[0], 10, 1e-3);
  EXPECT_NEAR(atNode[1], 100, 1e-2);

  utils::BytesBuilder trace;
  // Longitude 114.25 lies midway between the two records, and the two nodes to the north hold
  // none, so both weights are one half.
  auto [found, mid] = t.GetValue(30.2, 114.25, &trace);
  ASSERT_TRUE(found);
  EXPECT_NEAR(mid[0], 15, 1e-9) << "equal distances weigh equally";
  EXPECT_NEAR(mid[1], 150, 1e-9);
  const std::string text = trace.String();
  // Two node lines, and under each of them one line for each of its two values.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 2 * 2);
  EXPECT_EQ(text.rfind("格网点:[114.0000-30.0000],值:[10.00000000000000000000 100.00000000000000000000], 权重:", 0),
            0u);
  // Matched only up to the first digit, since the sum may print as 150.000 or 149.999.
  EXPECT_NE(text.find("  [1]值:200.00000000000000000000, 计算值:1"), std::string::npos);

  // Node (30.5, 115) is in the table but empty; the other three lie outside it.
  EXPECT_FALSE(t.GetValue(30.5, 115.2, nullptr).first) << "no record among the four nodes";
}

}  // namespace
}  // namespace gis
