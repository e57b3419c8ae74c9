#include "pkg/s2u/geojson.h"

#include <fmt/format.h>

#include <iterator>

#include "pkg/s2u/s2_cells.h"
#include "s2/s2loop.h"

namespace s2u {

namespace {

constexpr std::string_view kCollectionHead = "{\"type\": \"FeatureCollection\", \"features\": [";
constexpr std::string_view kCollectionTail = "\n]}";

// Writes the collection around what body appends, when wrap is 1.
template <class F>
std::string wrapped(int64_t wrap, F&& body) {
  std::string out;
  if (wrap == 1) out += kCollectionHead;
  body(out);
  if (wrap == 1) out += kCollectionTail;
  return out;
}

std::pair<double, double> degreesOf(const S2Point& p) {
  const S2LatLng ll(p);
  return {ll.lat().radians() / kRadPerDeg, ll.lng().radians() / kRadPerDeg};
}

}  // namespace

std::string S2Loops2MutiPloygonGeojson(const std::vector<const S2Loop*>& loops, int64_t wrap) {
  return wrapped(wrap, [&](std::string& out) {
    out +=
        "\n    { \"type\": \"Feature\",  \"properties\": { \"fill-opacity\": 0.1, \"stroke-width\": 1  }, "
        "\"geometry\": { \"type\": \"MultiPolygon\", \"coordinates\": [";
    auto it = std::back_inserter(out);
    for (size_t i = 0; i < loops.size(); ++i) {
      if (i > 0) out += ',';
      const S2Loop& loop = *loops[i];
      out += "[[";
      for (int v = 0; v < loop.num_vertices(); ++v) {
        auto [lat, lng] = degreesOf(loop.vertex(v));
        fmt::format_to(it, "{}[{:.6f},{:.4f}]", v > 0 ? "," : "", lng, lat);
      }
      if (loop.num_vertices() > 0) {
        auto [lat, lng] = degreesOf(loop.vertex(0));
        fmt::format_to(it, ",[{:.6f},{:.4f}]", lng, lat);
      }
      out += "]]";
    }
    out += "]}}";
  });
}

std::string S2CellUnion2PointGeojson(const std::vector<S2CellId>& cells, int64_t wrap) {
  return wrapped(wrap, [&](std::string& out) {
    for (size_t i = 0; i < cells.size(); ++i) {
      auto [lat, lng] = CellCentreDegrees(cells[i]);
      fmt::format_to(std::back_inserter(out),
                     "{}{{ \"type\": \"Feature\",  \"properties\": {{}},  \"geometry\": {{ \"coordinates\": "
                     "[{:.6f},{:.6f}], \"type\": \"Point\"}}}}",
                     i > 0 ? "," : "", lng, lat);
    }
  });
}

std::string S2Cells2MultiLine0(const std::vector<S2CellId>& cells, int64_t wrap) {
  return wrapped(wrap, [&](std::string& out) {
    out +=
        "\n{ \"type\": \"Feature\",  \"properties\": {},  \"geometry\": {\"type\": \"MultiLineString\", "
        "\"coordinates\": [";
    for (size_t i = 1; i < cells.size(); ++i) {
      auto [lat0, lng0] = CellCentreDegrees(cells[i - 1]);
      auto [lat1, lng1] = CellCentreDegrees(cells[i]);
      fmt::format_to(std::back_inserter(out), "{}[[{:.6f},{:.6f}],[{:.6f},{:.6f}]]", i > 1 ? "," : "", lng0, lat0, lng1,
                     lat1);
    }
    out += "]}}";
  });
}

}  // namespace s2u
