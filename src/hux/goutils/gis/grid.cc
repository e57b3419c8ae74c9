/*
 * Finds grid nodes around a position by turning the offset from the grid's start into a count of
 * steps, rounding that, and scaling back. Nothing here is limited to the size of a table, so
 * returned nodes may lie outside it.
 */
#include "hux/goutils/gis/grid.h"

#include <cmath>

#include "corekit/format.h"

namespace gis {

// With StartLat 30 and GridLat 0.25, latitude 30.6 is 2.4 steps and gives 30.5. Below the start
// floor still goes down: 29.9 is -0.4 steps and gives 29.75.
std::pair<double, double> TGisGridV3::GetLeftBottomGrid(double lat, double lng) const {
  return {std::floor((lat - StartLat) / GridLat) * GridLat + StartLat,
          std::floor((lng - StartLng) / GridLng) * GridLng + StartLng};
}

std::pair<double, double> TGisGridV3::GetNearestGrid(double lat, double lng) const {
  return {std::round((lat - StartLat) / GridLat) * GridLat + StartLat,
          std::round((lng - StartLng) / GridLng) * GridLng + StartLng};
}

std::array<BLPoint, 4> TGisGridV3::FindNearest4Grid(double lat, double lng) const {
  auto [b0, l0] = GetLeftBottomGrid(lat, lng);
  const double b1 = b0 + GridLat;
  const double l1 = l0 + GridLng;
  return {BLPoint{b0, l0}, BLPoint{b0, l1}, BLPoint{b1, l0}, BLPoint{b1, l1}};
}

std::string TGisGridV3::StatusText(int64_t n) const {
  return corekit::Sprintf("cnt=%d;startlng=%.4f;startlat:%.4f;gridlng=%.4f;gridlat=%.4f", n, StartLng, StartLat,
                          GridLng, GridLat);
}

// The corner order differs from the member function of the same name: here the b1 row comes first.
// For latitude 30.001 and a step of 10 seconds, 108003.6 is cut to 108000, so b0 is 30 and b1 is
// 108010 / 3600.
std::array<BLPoint, 4> FindNearest4Grid(double lat, double lng, double latStepSec, double lngStepSec) {
  const double b = std::trunc(lat * 3600 / latStepSec) * latStepSec;
  const double l = std::trunc(lng * 3600 / lngStepSec) * lngStepSec;
  const double b0 = b / 3600, b1 = (latStepSec + b) / 3600;
  const double l0 = l / 3600, l1 = (lngStepSec + l) / 3600;
  return {BLPoint{b1, l0}, BLPoint{b1, l1}, BLPoint{b0, l0}, BLPoint{b0, l1}};
}

}  // namespace gis
