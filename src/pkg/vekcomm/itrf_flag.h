// Frame codes of the front ends' settings. Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace vekcomm {

inline constexpr uint8_t kItrf2014 = 0;  // the VRS service's frame
inline constexpr uint8_t kCgcs2000 = 1;
inline constexpr uint8_t kWgs84 = 2;
inline constexpr uint8_t kItrf2008 = 3;

// "cgcs2000", "wgs84", "itrf2008" in any letter case; every other name is
// the service's frame, 0. (The RTCM toolkit keeps a different map.)
uint8_t ItrfText2Flag(std::string_view text);

}  // namespace vekcomm
