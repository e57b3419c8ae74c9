// Which region ids may go into the detail source's address. An id is
// pasted into the path or query there, so only the characters a region id
// has pass: ASCII letters, digits, "_", "-" and "." (never "..", which
// climbs a path). Thread-safe (no state).
#pragma once

#include <string_view>

namespace vrsregion {

bool SafeRegionID(std::string_view id);

}  // namespace vrsregion
