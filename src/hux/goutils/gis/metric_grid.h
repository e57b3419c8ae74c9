// The metric grid of the "cell.vek" cells: grid lines every s kilometres
// of latitude, and every s kilometres of longitude at the grid latitude,
// both counted in whole arc-seconds from 0°. Thread-safe (no state).
#pragma once

#include <utility>

namespace gis {

// The grid point of a position for cells of km kilometres: (latitude,
// longitude). Positive values move to the nearest line (a tie moves down),
// negative ones toward zero. A step below one arc-second counts as one.
std::pair<double, double> GetNearestGrid(double lat, double lng, double km);

}  // namespace gis
