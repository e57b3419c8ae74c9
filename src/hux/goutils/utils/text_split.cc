#include "hux/goutils/utils/text_split.h"

#include "hux/goutils/utils/utf8_rune.h"

namespace utils {

std::pair<std::string, std::string> SplitQuantifiersUnits(std::string_view text) {
  // The unit is empty only when the text holds number characters alone.
  auto [number, unit] = corekit::SplitQuantifiersUnits(text);
  if (unit.empty()) return {};
  return {std::move(number), std::move(unit)};
}

std::pair<std::string, std::string> CutNPrefixFunc(std::string_view text, int64_t n, bool include,
                                                   const RuneTest& test) {
  int64_t seen = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Rune r = DecodeRune(text.substr(pos));
    if (test(r.code) && seen++ == n) {
      const size_t cut = include ? pos + r.size : pos;
      return {std::string(text.substr(0, cut)), std::string(text.substr(cut))};
    }
    pos += r.size;
  }
  return {{}, std::string(text)};
}

std::pair<std::string, std::string> CutPrefixFunc(std::string_view text, bool include,
                                                  const RuneTest& test) {
  return CutNPrefixFunc(text, 0, include, test);
}

std::pair<std::string, std::string> CutPrefixByRune(std::string_view text, int64_t n, bool include,
                                                    char32_t rune) {
  return CutNPrefixFunc(text, n, include, [rune](char32_t c) { return c == rune; });
}

std::pair<bool, std::string> GetBetweenEx(std::string_view text, std::string_view left,
                                          std::string_view right, int64_t k) {
  // Two empty marks would never move the search forward.
  if (left.empty() && right.empty()) return {false, {}};
  for (int64_t i = 0;; ++i) {
    const size_t l = text.find(left);
    if (l == std::string_view::npos) return {false, {}};
    text.remove_prefix(l + left.size());
    const size_t r = text.find(right);
    if (r == std::string_view::npos) return {false, {}};
    if (i == k) return {true, std::string(text.substr(0, r))};
    text.remove_prefix(r + right.size());
    if (text.size() <= left.size()) return {false, {}};
  }
}

}  // namespace utils
