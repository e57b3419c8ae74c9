// Geohash: latitude/longitude boxes named by interleaved bits in the
// 32-letter alphabet "0123456789bcdefghjkmnpqrstuvwxyz" (lower case only).
// Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "corekit/error.h"

namespace geohash {

struct Box {
  double minLat = -90;
  double maxLat = 90;
  double minLng = -180;
  double maxLng = 180;
  friend bool operator==(const Box&, const Box&) = default;
};

// precision characters, at most 32; none for 0 or less.
std::string Encode(double lat, double lng, int64_t precision);
// The box of a geohash; "" is the whole world. A character outside the
// alphabet fails with "geohash decode '%s': invalid character at index %d".
std::pair<Box, corekit::Error> Decode(std::string_view text);
// The centre of the box; both NaN when Decode fails.
std::pair<double, double> DecodeGeoHash(std::string_view text);
// (geohash, centre latitude, centre longitude) of the point's box.
std::tuple<std::string, double, double> GetGeohashCell(int64_t precision, double lat, double lng);

}  // namespace geohash
