/*
 * Tests three names in turn; whatever is left, "itrf2014" and the empty text included, falls
 * through to 0.
 */
#include "pkg/vekcomm/itrf_flag.h"

#include "hux/goutils/utils/text_case.h"

namespace vekcomm {

uint8_t ItrfText2Flag(std::string_view text) {
  if (utils::CompareIgnoreCase(text, "cgcs2000") == 0) return kCgcs2000;
  if (utils::CompareIgnoreCase(text, "wgs84") == 0) return kWgs84;
  if (utils::CompareIgnoreCase(text, "itrf2008") == 0) return kItrf2008;
  return kItrf2014;
}

}  // namespace vekcomm
