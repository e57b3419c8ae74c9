/*
 * Checks the conversions against independently computed coordinates, then the guarded forms, the
 * special paths of Ecef2Pos, the spherical distance and the rounding. Exact comparisons are used
 * where the code takes a shortcut or rounds, tolerances elsewhere.
 */
#include "hux/goutils/gis/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gis {
namespace {

// Independent values: PROJ's cct with "+proj=cart +ellps=WGS84", computed
// once (input longitude, latitude, height; output to the micrometre).
struct EcefRow {
  double lat, lng, h;
  double x, y, z;
};
// The rows cover both signs of latitude and longitude, the equator, the 180 degree meridian,
// points close to each pole, and heights from below the ellipsoid to 10 km.
constexpr EcefRow kProjCart[] = {
    {0, 0, 0, 6378137.000000, 0.000000, 0.000000},
    {30.42, 114.47, 50, -2280210.259053, 5010415.304120, 3210635.089802},
    {-33.9, 151.2, 20, -4643960.574324, 2553038.930334, -3537256.502807},
    {89.9, -45, 100, 7898.076359, -7898.076359, 6356842.566957},
    {0, 180, 0, -6378137.000000, 0.000000, 0.000000},
    {-89.99, 0, -50, 1116.931063, 0.000000, -6356702.216775},
    {48.8584, 2.2945, 330, 4201152.758655, 168331.794517, 4780461.560653},
    {45, -120, 10000, -2262330.973330, -3918472.189345, 4494419.476678},
    {-0.18, -78.47, 2850, 1275431.775157, -6252189.193454, -19912.291090},
    {60, 30, 0, 2768773.790832, 1598552.293462, 5500477.133939},
    {51.4779, -0.0001, 45.5, 3980600.845385, -6.947459, 4966867.049039},
};

TEST(Geodesy, EcefAgreesWithProjBothWays) {
  for (const EcefRow& r : kProjCart) {
    SCOPED_TRACE(testing::Message() << r.lat << "," << r.lng << "," << r.h);
    auto [x, y, z] = Pos2Ecef(r.lat, r.lng, r.h);
    EXPECT_NEAR(x, r.x, 1e-4);
    EXPECT_NEAR(y, r.y, 1e-4);
    EXPECT_NEAR(z, r.z, 1e-4);
    auto [lat, lng, h] = Ecef2Pos(r.x, r.y, r.z);
    EXPECT_NEAR(lat * 180 / kPi, r.lat, 1e-8);
    // Near a pole the longitude is badly determined by rounded input: at -89.99 the point is about
    // 1117 m from the axis, where half a micrometre is already 2.6e-8 degrees, more than the
    // tolerance.
    if (std::fabs(r.lat) < 89.9) {
      EXPECT_NEAR(lng * 180 / kPi, r.lng, 1e-8);
    }
    // The iteration stops once z moves by at most 0.1 mm.
    EXPECT_NEAR(h, r.h, 2e-4);
  }
}

TEST(Geodesy, RoundTripThroughTheGuardedForms) {
  auto [x, y, z] = PosiLatLngH2EcefXyz(30, 114, 50);
  auto [lat, lng, h] = EcefXyz2PosiLatLngH(x, y, z);
  EXPECT_NEAR(lat, 30, 1e-9);
  EXPECT_NEAR(lng, 114, 1e-9);
  // Exact equality holds because the guarded form rounds the height to 5 decimals, which absorbs
  // the remainder of the iteration.
  EXPECT_EQ(h, 50);
}

TEST(Geodesy, ZeroMeansNoPosition) {
  EXPECT_EQ(PosiLatLngH2EcefXyz(0, 0, 100), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(EcefXyz2PosiLatLngH(0, 0, 6356752.3), (std::array<double, 3>{0, 0, 0})) << "not the pole";
  // The raw form still converts them.
  EXPECT_EQ(Pos2Ecef(0, 0, 0)[0], kEarthA);
  // x and y of 0 take the branch for points on the axis, which returns these constants, so they
  // compare exactly.
  auto [lat, lng, h] = Ecef2Pos(0, 0, 6356752.3);
  EXPECT_EQ(lat, kPi / 2);
  EXPECT_EQ(lng, 0);
}

// With z = 0 the loop never runs and the height is plainly 6378237 - 6378137 = 100.
TEST(Geodesy, EquatorNeedsNoIteration) {
  auto [lat, lng, h] = Ecef2Pos(0, 6378237, 0);
  EXPECT_EQ(lat, 0);
  EXPECT_EQ(lng, kPi / 2);
  EXPECT_EQ(h, 100);
}

TEST(Geodesy, SphericalDistanceAndMetresPerDegree) {
  // Both differences are below 1e-8 degrees, so the early return answers. The pair further down
  // differs by 2e-8 in longitude, gets past that return and depends on the clamp.
  EXPECT_EQ(CalcuDis(114, 30, 114 + 1e-9, 30 - 1e-9), 0);
  EXPECT_NEAR(CalcuDis(0, 0, 1, 0), 111319.49, 0.01);
  EXPECT_NEAR(CalcuDis(0, 0, 0, 1), 111319.49, 0.01);
  // Rounding carries this pair's cosine to just above 1.
  EXPECT_EQ(CalcuDis(-24.20385555418079, 53.72241662717914, -24.20385553418079, 53.72241662717914), 0);
  EXPECT_NEAR(CalcuPerM(0), 111319.49, 0.01);
  // The cosine of 60 degrees is one half, hence half the equator's value.
  EXPECT_NEAR(CalcuPerM(60), 55659.75, 0.01);
}

TEST(Geodesy, RoundsHalfAwayFromZero) {
  EXPECT_EQ(Round64(2.5, 0), 3);
  EXPECT_EQ(Round64(-2.5, 0), -3);
  EXPECT_EQ(Round64(1.23456, 4), 1.2346);
  // A negative count rounds left of the decimal point: 1250 is 12.5 hundreds, which goes up to 13.
  EXPECT_EQ(Round64(1250, -2), 1300);
}

}  // namespace
}  // namespace gis
