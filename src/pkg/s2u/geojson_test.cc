#include "pkg/s2u/geojson.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>

#include "pkg/s2u/s2_cells.h"
#include "s2/s2latlng.h"
#include "s2/s2loop.h"

namespace s2u {
namespace {

TEST(GeoJson, PolygonRingsCloseOnTheirFirstVertex) {
  S2Loop triangle(std::vector<S2Point>{S2LatLng::FromDegrees(30, 114).ToPoint(),
                                       S2LatLng::FromDegrees(30, 115).ToPoint(),
                                       S2LatLng::FromDegrees(31, 114.5).ToPoint()});
  const std::string text = S2Loops2MutiPloygonGeojson({&triangle}, 1);
  EXPECT_EQ(text,
            "{\"type\": \"FeatureCollection\", \"features\": ["
            "\n    { \"type\": \"Feature\",  \"properties\": { \"fill-opacity\": 0.1, \"stroke-width\": 1  }, "
            "\"geometry\": { \"type\": \"MultiPolygon\", \"coordinates\": ["
            "[[[114.000000,30.0000],[115.000000,30.0000],[114.500000,31.0000],[114.000000,30.0000]]]"
            "]}}\n]}");
  const std::string two = S2Loops2MutiPloygonGeojson({&triangle, &triangle}, 0);
  EXPECT_EQ(two.find("{\"type\": \"FeatureCollection\""), std::string::npos);
  EXPECT_NE(two.find("]],[["), std::string::npos) << "loops separated by a comma";
  const std::string none = S2Loops2MutiPloygonGeojson({}, 0);
  EXPECT_EQ(none.substr(none.size() - 6), ": []}}") << "the head and its end";
}

TEST(GeoJson, PointsAndSegmentsOfCellCentres) {
  const S2CellId a = CellIDFromLatLng(30, 114).parent(30);
  const S2CellId b = CellIDFromLatLng(31, 115);
  const S2CellId c = CellIDFromLatLng(32, 116);
  auto [alat, alng] = CellCentreDegrees(a);
  const std::string pa = fmt::format(
      "{{ \"type\": \"Feature\",  \"properties\": {{}},  \"geometry\": {{ \"coordinates\": [{:.6f},{:.6f}], "
      "\"type\": \"Point\"}}}}",
      alng, alat);
  EXPECT_EQ(S2CellUnion2PointGeojson({a}, 0), pa);
  EXPECT_EQ(S2CellUnion2PointGeojson({a, a}, 0), pa + "," + pa);
  EXPECT_EQ(S2CellUnion2PointGeojson({}, 1), "{\"type\": \"FeatureCollection\", \"features\": [\n]}");

  const std::string head =
      "\n{ \"type\": \"Feature\",  \"properties\": {},  \"geometry\": {\"type\": \"MultiLineString\", \"coordinates\": "
      "[";
  EXPECT_EQ(S2Cells2MultiLine0({a}, 0), head + "]}}");
  EXPECT_EQ(
      S2Cells2MultiLine0({a, b, c}, 0),
      head + "[[114.000000,30.000000],[115.000000,31.000000]],[[115.000000,31.000000],[116.000000,32.000000]]]}}");
}

}  // namespace
}  // namespace s2u
