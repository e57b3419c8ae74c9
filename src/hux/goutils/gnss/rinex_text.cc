/*
 * Renders a number for fixed-width dumps; 0.0001 still prints as 0.000.
 */
#include "hux/goutils/gnss/rinex_text.h"

#include "corekit/format.h"

namespace gnss {

std::string RinexFormatFloat(double v) {
  if (v == 0) return std::string(14, ' ');
  return corekit::Sprintf("%13.3f ", v);
}

}  // namespace gnss
