#include "hux/goutils/gis/grid_index.h"

#include <cmath>

namespace gis {

int64_t GridIndex(const TGisGridV3& g, int64_t cols, int64_t rows, double lat, double lng) {
  const double col = std::round((lng - g.StartLng) / g.GridLng);
  const double row = std::round((lat - g.StartLat) / g.GridLat);
  // Negated tests so that NaN (no geometry) is outside too.
  if (!(col >= 0 && col < static_cast<double>(cols)) || !(row >= 0 && row < static_cast<double>(rows))) return -1;
  return static_cast<int64_t>(col) + cols * static_cast<int64_t>(row);
}

}  // namespace gis
