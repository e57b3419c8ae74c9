// The two points of a rover's cell: the cell point, which decides when the
// rover changes upstream, and the request point, written into the
// upstream's connection text (with the height plugin's height and moved
// from WGS84 into the VRS service's frame). Thread-safe.
#pragma once

#include <array>

#include "hux/goutils/gis/nmea.h"

namespace aiocaster {

class CasterGWPlg;

// (latitude, longitude, height).
std::array<double, 3> BelongGridBlh(CasterGWPlg& plg, const gis::NMEA& gga);
std::array<double, 3> RequestBlh(CasterGWPlg& plg, const gis::NMEA& gga);

}  // namespace aiocaster
