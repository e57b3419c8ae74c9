// Grid nodes of the offset and bias files: the node text "lng-lat[-h]"
// and the key "%.4f-%.4f" (longitude first) by which nodes are found.
// Thread-safe (no state).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace itrf {

// Longitude, latitude and height; a missing or unreadable number is 0 (a
// leading "-" leaves the longitude unreadable).
std::array<double, 3> ParseNodeText(std::string_view text);

std::string NodeKey(double lng, double lat);

// The fields of a comma-separated line, as they stand.
std::vector<std::string_view> SplitFields(std::string_view line);

}  // namespace itrf
