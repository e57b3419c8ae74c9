#include "hux/goutils/utils/text_width.h"

#include "corekit/format.h"

namespace utils {

namespace {

std::string Fill(std::string_view text, int64_t width, std::string_view pad) {
  const int64_t missing = width - static_cast<int64_t>(text.size());
  if (missing <= 0) return {};
  if (pad.empty()) pad = " ";
  std::string fill;
  fill.reserve(static_cast<size_t>(missing));
  while (fill.size() < static_cast<size_t>(missing)) fill.append(pad);
  fill.resize(static_cast<size_t>(missing));
  return fill;
}

}  // namespace

std::string AddPrefixForWidth(std::string_view text, int64_t width, std::string_view pad) {
  return Fill(text, width, pad).append(text);
}

std::string AddSuffixForWidth(std::string_view text, int64_t width, std::string_view pad) {
  return std::string(text).append(Fill(text, width, pad));
}

std::string FormatFloatVlst(std::string_view format, int64_t width, int64_t total_width,
                            const std::vector<double>& numbers) {
  std::string out;
  for (double v : numbers) out += AddPrefixForWidth(corekit::Sprintf(format, v), width, " ");
  if (total_width > 0) out = AddSuffixForWidth(out, total_width, " ");
  return out;
}

}  // namespace utils
