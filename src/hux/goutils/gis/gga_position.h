// Whether a GGA sentence may become a rover position. The record's getters
// read anything as a number (an empty field is 0), so callers that track
// positions ask here first and drop every sentence that is refused.
// Thread-safe (no state).
#pragma once

#include <array>
#include <string_view>

#include "hux/goutils/gis/nmea.h"

namespace gis {

enum class GGAStatus {
  kOK,
  kNotSentence,    // no sentence shape, or fewer than 15 fields
  kBadChecksum,    // the received checksum does not match (a missing one passes)
  kMissingField,   // latitude, longitude or a direction empty or unreadable
  kLatOutOfRange,  // beyond ±90
  kLngOutOfRange,  // beyond ±180
  kNoPosition,     // latitude and longitude both 0
};

// The verdict on a record filled by ParseText (whose result was 0).
GGAStatus CheckGGAPosition(const NMEA& rec);

// ParseText(text) into rec, then CheckGGAPosition. On kOK, blh holds
// (latitude, longitude, ellipsoidal height); otherwise it is untouched.
GGAStatus ReadGGAPosition(NMEA& rec, std::string_view text, std::array<double, 3>& blh);

}  // namespace gis
