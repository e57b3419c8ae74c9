#include "hux/goutils/utils/pass_show.h"

namespace utils {

std::string PassForShow(std::string_view text, int64_t mode) {
  if (mode == 0) return std::string(text);
  if (mode <= 1 && text.empty()) return {};
  return "********";
}

}  // namespace utils
