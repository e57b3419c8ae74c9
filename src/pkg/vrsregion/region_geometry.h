// The coverage of a service region: its valid station-triangle loops. A
// point is covered when an odd number of loops contain it, so overlapping
// triangles cancel where they overlap. Only region_geometry.cc sees the
// S2 loop header (see CMakeLists.txt). Built by one thread, then
// read-only: thread-safe for lookups.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "s2/s2latlng.h"

class S2Loop;

namespace vrsregion {

class Coverage {
 public:
  Coverage();
  ~Coverage();
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;

  // The loop of the three points in this order, normalised; "" when it was
  // added, else a text of the invalid loop.
  std::string AddTriangle(const S2LatLng& a, const S2LatLng& b, const S2LatLng& c);
  bool Contains(double lat, double lng) const;
  size_t LoopCount() const { return loops.size(); }
  // A FeatureCollection of one MultiPolygon, a ring per loop.
  std::string GeoJSON() const;

 private:
  std::vector<std::unique_ptr<S2Loop>> loops;
};

}  // namespace vrsregion
