#include "pkg/frontbase/rtcm_rebuild.h"

#include <gtest/gtest.h>

#include "hux/goutils/gis/geodesy.h"

namespace frontbase {
namespace {

// 360 times latitude and longitude and the height, each truncated toward
// zero, summed into 0..4095; the points lie off the truncation steps.
TEST(StationIDOf, FromThePositionIntoTwelveBits) {
  struct Case {
    double lat, lng, h;
    uint16_t id;
  } cases[] = {
      {30.5001, 114.2501, 50.95, 3008},     // 10980 + 41130 + 50
      {30.5001, 114.2501, 20.95, 2978},     // 10980 + 41130 + 20
      {-33.9001, -70.6001, 500.5, 3840},    // -12204 - 25416 + 500 = -37120
      {0.0001, 0.0001, 0.5, 0},
  };
  for (const auto& c : cases) {
    const auto xyz = gis::PosiLatLngH2EcefXyz(c.lat, c.lng, c.h);
    EXPECT_EQ(StationIDOf(xyz), c.id) << c.lat << " " << c.lng << " " << c.h;
  }
}

}  // namespace
}  // namespace frontbase
