/*
 * Picks one code's X, Y, Z out of the flat array: code 2 starts at index 3.
 */
#include "pkg/itrf/frame_delta_node.h"

namespace itrf {

Xyz FrameDeltaNode::GetDeltaXyz(uint8_t code) const {
  if (code < 1 || code > 3) return {};
  const size_t i = (code - 1) * 3;
  return {deltas[i], deltas[i + 1], deltas[i + 2]};
}

}  // namespace itrf
