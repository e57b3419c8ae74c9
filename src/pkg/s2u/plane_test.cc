/*
 * Pins the planar and bearing helpers with inputs whose answers can be worked out by hand: a
 * segment on the x axis and points one degree apart around (0, 0).
 */
#include "pkg/s2u/plane.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pkg/s2u/s2_cells.h"

namespace s2u {
namespace {

TEST(ClosestPointOnLine, ClampsToTheSegment) {
  using P = std::pair<double, double>;
  EXPECT_EQ(ClosestPointOnLine(5, 5, 1, 1, 1, 1), (P{1, 1})) << "A equal to B";
  EXPECT_EQ(ClosestPointOnLine(9, 1, 0, 0, 4, 0), (P{4, 0})) << "beyond B";
  EXPECT_EQ(ClosestPointOnLine(-3, 2, 0, 0, 4, 0), (P{0, 0})) << "before A";
  EXPECT_EQ(ClosestPointOnLine(1, 3, 0, 0, 4, 0), (P{1, 0}));
  // Ordered comparisons with NAN are false, so this row fixes which end comes out.
  EXPECT_EQ(ClosestPointOnLine(NAN, 0, 0, 0, 4, 0), (P{0, 0})) << "no number: A";
}

TEST(Azimuth, ClockwiseFromNorth) {
  struct {
    // Azimuths are not negative: due west is 270, not -90, and equal points give 0.
    double lat1, lng1, lat2, lng2, deg;
  } rows[] = {{0, 0, 0, 1, 90}, {0, 0, 0, -1, 270}, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, -1, 0, 180}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lat2 << "," << row.lng2);
    EXPECT_NEAR(CalculateAzimuth(row.lat1, row.lng1, row.lat2, row.lng2), row.deg, 1e-9);
    // The S2 variant takes radians but still answers in degrees.
    EXPECT_NEAR(
        S2CalculateAzimuth(row.lat1 * kRadPerDeg, row.lng1 * kRadPerDeg, row.lat2 * kRadPerDeg, row.lng2 * kRadPerDeg),
        row.deg, 1e-9);
  }
  const double ne = CalculateAzimuth(30, 114, 30.1, 114.1);
  EXPECT_GT(ne, 0);
  EXPECT_LT(ne, 90);
}

}  // namespace
}  // namespace s2u
