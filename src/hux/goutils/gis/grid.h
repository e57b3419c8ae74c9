// Regular latitude/longitude grids: the geometry of a grid table and the
// node searches around a position. Degrees throughout. Thread-safe (plain
// values).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace gis {

struct BLPoint {
  double B = 0;  // latitude
  double L = 0;  // longitude
  friend bool operator==(const BLPoint&, const BLPoint&) = default;
};

// Row 0 lies at StartLat, column 0 at StartLng; steps between rows and
// columns.
struct TGisGridV3 {
  double StartLat = 0;
  double StartLng = 0;
  double GridLat = 0;
  double GridLng = 0;

  void CopyFrom(const TGisGridV3& o) { *this = o; }
  // The node at or below-left of the point: (latitude, longitude).
  std::pair<double, double> GetLeftBottomGrid(double lat, double lng) const;
  // The nearest node, halves away from zero.
  std::pair<double, double> GetNearestGrid(double lat, double lng) const;
  // The cell's corners: (b0, l0), (b0, l1), (b1, l0), (b1, l1), with
  // (b0, l0) the left-bottom node.
  std::array<BLPoint, 4> FindNearest4Grid(double lat, double lng) const;
  // The status text of a table of n values on this grid.
  std::string StatusText(int64_t n) const;
};

// The corners of a grid with steps in arc-seconds starting at 0°:
// (b1, l0), (b1, l1), (b0, l0), (b0, l1). For negative coordinates b0 and
// l0 are the nodes toward zero.
std::array<BLPoint, 4> FindNearest4Grid(double lat, double lng, double latStepSec, double lngStepSec);

}  // namespace gis
