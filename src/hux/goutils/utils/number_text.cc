#include "hux/goutils/utils/number_text.h"

#include <cfloat>
#include <cmath>

namespace utils {

float StrToFloat32Def(std::string_view text, float def) {
  const std::optional<double> v = corekit::ParseFloat64(text);
  if (!v) return def;
  // Beyond FLT_MAX plus half a unit in its last place rounds to infinity.
  constexpr double kOverflow = static_cast<double>(FLT_MAX) + 0x1p103;
  if (std::fabs(*v) >= kOverflow) return def;
  if (std::fabs(*v) > FLT_MAX) return *v > 0 ? FLT_MAX : -FLT_MAX;
  return static_cast<float>(*v);
}

}  // namespace utils
