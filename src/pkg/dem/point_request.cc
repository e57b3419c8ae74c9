#include "pkg/dem/point_request.h"

namespace dem {

std::optional<std::array<double, 3>> PointRequest(int64_t code, const corekit::Args& args) {
  if (code != 1 || args.size() != 3) return std::nullopt;
  const auto* lat = std::any_cast<double>(&args[0]);
  const auto* lng = std::any_cast<double>(&args[1]);
  const auto* v = std::any_cast<double>(&args[2]);
  if (!lat || !lng || !v) return std::nullopt;
  return std::array<double, 3>{*lat, *lng, *v};
}

}  // namespace dem
