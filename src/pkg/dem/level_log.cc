#include "pkg/dem/level_log.h"

#include <chrono>

#include "hux/goutils/utils/duration_text.h"

namespace dem {

std::string TookSince(corekit::SteadyTime start) {
  return utils::DurationStr(std::chrono::duration_cast<std::chrono::nanoseconds>(corekit::SteadyNow() - start).count());
}

}  // namespace dem
