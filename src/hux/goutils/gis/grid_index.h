// The node of a grid table nearest to a position, as an index into its
// row-major node list. Thread-safe (no state).
#pragma once

#include <cstdint>

#include "hux/goutils/gis/grid.h"

namespace gis {

// column + cols × row of the nearest node (halves away from zero), or -1
// when that node lies outside the cols × rows table. Both column and row
// are bounded: a column past the last one must not read the next row.
int64_t GridIndex(const TGisGridV3& g, int64_t cols, int64_t rows, double lat, double lng);

}  // namespace gis
