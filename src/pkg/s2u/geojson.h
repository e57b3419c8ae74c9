// GeoJSON texts of S2 loops, cells and cell-to-cell segments for the
// status pages of the region plugins: coordinates longitude first, in
// degrees of loop vertices or cell centres. With wrap 1 the text is a whole
// FeatureCollection; otherwise it is bare features that callers join into
// one collection. Pure: thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "s2/s2cell_id.h"

// Only geojson.cc sees the loop header (see CMakeLists.txt).
class S2Loop;

namespace s2u {

// One MultiPolygon feature, one ring per loop, each closed by its first
// vertex again (latitudes with 4 decimals, longitudes with 6).
std::string S2Loops2MutiPloygonGeojson(const std::vector<const S2Loop*>& loops, int64_t wrap);
// One Point feature per cell, joined by ",".
std::string S2CellUnion2PointGeojson(const std::vector<S2CellId>& cells, int64_t wrap);
// One MultiLineString feature of the segments between consecutive cells.
std::string S2Cells2MultiLine0(const std::vector<S2CellId>& cells, int64_t wrap);

}  // namespace s2u
