// Which region ids may go into the detail source's address. An id is
// pasted into the path or query there, so only the characters a region id
// has pass: ASCII letters, digits, "_", "-" and "." (never "..", which
// climbs a path), and at most kMaxRegionIDBytes of them, so that a list
// cannot make the plugin fetch or log megabytes per id. Thread-safe (no
// state).
#pragma once

#include <cstddef>
#include <string_view>

namespace vrsregion {

inline constexpr size_t kMaxRegionIDBytes = 128;

bool SafeRegionID(std::string_view id);

}  // namespace vrsregion
