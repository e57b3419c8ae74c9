/*
 * Runs a copy of the point through at most two offset lookups, the source side first, so a missing
 * source offset returns before the destination is looked up.
 */
#include "pkg/itrf/pivot_convert.h"

#include "hux/goutils/utils/convert_numbers.h"

namespace itrf {

double Round4(double v) { return utils::Round64(v, 4); }

std::optional<Xyz> ConvertThroughPivot(const Xyz& xyz, uint8_t src, uint8_t dst, uint8_t pivot, const OffsetOf& offsetOf) {
  Xyz p = xyz;
  if (src != pivot) {
    auto o = offsetOf(src);
    if (!o) return std::nullopt;
    for (int i = 0; i < 3; ++i) p[i] = Round4(p[i] + (*o)[i]);
  }
  // With the pivot on both sides the point leaves here unrounded.
  if (dst == pivot) return p;
  auto o = offsetOf(dst);
  if (!o) return std::nullopt;
  for (int i = 0; i < 3; ++i) p[i] = Round4(p[i] - (*o)[i]);
  return p;
}

}  // namespace itrf
