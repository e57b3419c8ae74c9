// What the region cell maker asks of the service region plugin
// ("plgs.vrs.region"): the request point of a position outside its
// station's coverage. The plugin offers it next to corekit::Object; it must
// be safe for concurrent calls from the caster threads.
#pragma once

#include <array>
#include <utility>

namespace vrsregion {

class RequestBlhGetter {
 public:
  virtual ~RequestBlhGetter() = default;
  // (request latitude, request longitude, the given height, latitude and
  // longitude of the baseline's first station, of its second station), ok;
  // seven zeros and not ok when the position keeps its own point.
  virtual std::pair<std::array<double, 7>, bool> GetRequestBlh(double lat, double lng, double h) = 0;
};

}  // namespace vrsregion
