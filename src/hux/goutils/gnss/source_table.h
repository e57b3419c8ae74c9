// The NTRIP source-table reply around a caller's body, and reference-frame
// names to frame codes. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gnss {

// Frame codes; FrameNames is indexed by them.
inline constexpr uint8_t FrameUnknown = 0;
inline constexpr uint8_t FrameCGCS2000 = 1;
inline constexpr uint8_t FrameWGS84 = 2;
inline constexpr uint8_t FrameITRF2008 = 3;
inline constexpr uint8_t FrameITRF2014 = 4;
extern const std::string_view FrameNames[5];

// Head lines (with the current local date), the body and "ENDSOURCETABLE";
// Content-Length counts every byte after the head, the end line too, as
// peers that read the table by its length need.
std::string BuildSourceTableTextWithDate(std::string_view body, std::string_view server);

// "itrf2008" 3, "wgs84" 2, "itrf2014" 4 in any case; anything else 1.
uint8_t ItrfText2Flag(std::string_view name);

}  // namespace gnss
