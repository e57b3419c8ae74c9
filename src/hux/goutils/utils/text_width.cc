#include "hux/goutils/utils/text_width.h"

#include "corekit/format.h"

namespace utils {

std::string FormatFloatVlst(std::string_view format, int64_t width, int64_t total_width,
                            const std::vector<double>& numbers) {
  std::string out;
  for (double v : numbers) out += AddPrefixForWidth(corekit::Sprintf(format, v), width, " ");
  if (total_width > 0) out = AddSuffixForWidth(out, total_width, " ");
  return out;
}

}  // namespace utils
