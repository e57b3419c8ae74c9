/*
 * Compares three ways of snapping a position to grid lines: a grid with its own start and steps in
 * degrees, arc-second lines counted from 0°, and metric cells. They differ in how they treat
 * positions below their origin and in the order of the four nodes, so expectations cannot be
 * carried from one to another.
 */
#include "hux/goutils/gis/grid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hux/goutils/gis/metric_grid.h"

namespace gis {
namespace {

TEST(Grid, NodesAroundAPoint) {
  const TGisGridV3 g{30, 114, 0.5, 0.25};
  EXPECT_EQ(g.GetLeftBottomGrid(30.7, 114.3), (std::pair<double, double>{30.5, 114.25}));
  // Rounds down rather than toward zero: 0.2 steps below the start gives row -1, latitude 29.5.
  EXPECT_EQ(g.GetLeftBottomGrid(29.9, 113.9), (std::pair<double, double>{29.5, 113.75}));
  // 30.75 is 1.5 steps up, and the tie goes to the upper line.
  EXPECT_EQ(g.GetNearestGrid(30.75, 114.3), (std::pair<double, double>{31, 114.25}));
  // Order: south-west, south-east, north-west, north-east.
  auto n = g.FindNearest4Grid(30.7, 114.3);
  EXPECT_EQ(n[0], (BLPoint{30.5, 114.25}));
  EXPECT_EQ(n[1], (BLPoint{30.5, 114.5}));
  EXPECT_EQ(n[2], (BLPoint{31, 114.25}));
  EXPECT_EQ(n[3], (BLPoint{31, 114.5}));
}

// Here the northern pair comes first. 300" is 1/12 of a degree, and 30.5° is exactly 366 steps, so
// the point itself is the south-west node n[2].
TEST(Grid, ArcSecondNodesStartNorth) {
  auto n = FindNearest4Grid(30.5, 114.5, 300, 300);
  EXPECT_NEAR(n[0].B, 30.583333333, 1e-9);
  EXPECT_EQ(n[0].L, 114.5);
  EXPECT_NEAR(n[1].L, 114.583333333, 1e-9);
  EXPECT_EQ(n[2], (BLPoint{30.5, 114.5}));
  EXPECT_EQ(n[3].B, 30.5);
  // Toward zero for negative coordinates.
  auto s = FindNearest4Grid(-30.55, -114.55, 300, 300);
  EXPECT_EQ(s[2], (BLPoint{-30.5, -114.5}));
  EXPECT_NEAR(s[0].B, -30.416666667, 1e-9);
}

TEST(MetricGrid, SnapsToWholeArcSecondLines) {
  struct {
    double lat, lng, km, wantLat, wantLng;
  } rows[] = {
      {30.42, 114.47, 4, 109521.0 / 3600, 412050.0 / 3600},  // steps of 129" and 150"
      {-33.9, 151.2, 4, -122034.0 / 3600, 544360.0 / 3600},  // south: toward zero
      {0, 0, 4, 0, 0},
      {30.42, 114.47, 1, 109504.0 / 3600, 412106.0 / 3600},  // 32" and 37"
      {30.4201234, 114.4705678, 0.02, 109512.0 / 3600, 412094.0 / 3600},  // under 1": one-second lines
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lat << "," << row.lng << "," << row.km);
    auto [lat, lng] = GetNearestGrid(row.lat, row.lng, row.km);
    EXPECT_NEAR(lat, row.wantLat, 1e-9);
    EXPECT_NEAR(lng, row.wantLng, 1e-9);
  }
}

TEST(MetricGrid, NoNegativeZeroAndNoNanForTinyCells) {
  auto [lat, lng] = GetNearestGrid(-0.00001, -0.00001, 4);
  EXPECT_FALSE(std::signbit(lat));
  EXPECT_FALSE(std::signbit(lng));
  // One metre is about 0.03", which floors to a step of 0; dividing by it would give NaN.
  auto [tlat, tlng] = GetNearestGrid(30.42, 114.47, 0.001);
  EXPECT_NEAR(tlat, 30.42, 1.0 / 3600);
  EXPECT_NEAR(tlng, 114.47, 1.0 / 3600);
}

}  // namespace
}  // namespace gis
