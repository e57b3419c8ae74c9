/*
 * Turns distances into weights that add up to 1 and formats value lists for traces.
 */
#include "hux/goutils/gis/idw.h"

#include <fmt/format.h>

namespace gis {

std::vector<double> IdwWeights(std::vector<double>& dis) {
  double sum = 0;
  for (double& d : dis) {
    // 1 / 0 would be infinite, and infinity over infinity makes the weight NaN.
    if (d == 0) d = 0.00001;
    sum += 1 / d;
  }
  std::vector<double> w;
  w.reserve(dis.size());
  for (double d : dis) w.push_back((1 / d) / sum);
  return w;
}

std::string ValueListText(const std::vector<double>& values) {
  return fmt::format("[{:.20f}]", fmt::join(values, " "));
}

}  // namespace gis
