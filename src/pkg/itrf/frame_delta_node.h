// A grid node of the offset and bias files: where it stands and its
// deltas for the frame codes 1 CGCS2000, 2 WGS84 and 3 ITRF2008.
// Thread-safe once built (no state of its own).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pkg/itrf/pivot_convert.h"

namespace itrf {

struct FrameDeltaNode {
  std::string Id;  // "%.4f-%.4f" of L and B
  double B = 0;
  double L = 0;
  double H = 0;
  std::array<double, 9> deltas{};  // X, Y, Z of codes 1, 2, 3
  // Zeros for a code other than 1 to 3.
  Xyz GetDeltaXyz(uint8_t code) const;
};

}  // namespace itrf
