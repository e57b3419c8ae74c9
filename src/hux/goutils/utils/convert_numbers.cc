/*
 * Turns text into number triples and integer sections, leaving splitting and number reading to the
 * text helpers. The triple functions narrow down to one path: Str2Num3 makes its separators
 * uniform and passes on to Str2Num3Ex. MultiIntSection keeps three parallel vectors which Parse
 * fills together and the lookups read by a common index.
 */
#include "hux/goutils/utils/convert_numbers.h"

#include <cmath>

#include "hux/goutils/utils/number_text.h"
#include "hux/goutils/utils/text_affix.h"
#include "hux/goutils/utils/text_list.h"
#include "hux/goutils/utils/text_split.h"

namespace utils {

std::array<double, 3> Strlst2Num3(const std::vector<std::string>& list) {
  std::array<double, 3> out{};
  for (size_t i = 0; i < out.size() && i < list.size(); i++) out[i] = StrToFloat64Def(list[i], 0);
  return out;
}

std::array<double, 3> Str2Num3Ex(std::string_view text, std::string_view sep) {
  auto [a, b, c] = Split3Str(text, sep);
  return {StrToFloat64Def(a, 0), StrToFloat64Def(b, 0), StrToFloat64Def(c, 0)};
}

std::array<double, 3> Str2Num3(std::string_view text) {
  std::string s(text);
  for (char& ch : s) {
    // Every separator becomes a blank first, so "1,2;3" is split as "1 2 3" and gives 1, 2 and 3.
    if (ch == '\r' || ch == '\n' || ch == '\t' || ch == ',' || ch == ';') ch = ' ';
  }
  return Str2Num3Ex(ReplaceMultiSpace2One(s), " ");
}

double Round64(double value, int n) {
  // A negative n rounds left of the point: 1234 with n = -2 becomes 12.34, then 12, then 1200.
  double scale = std::pow(10.0, n);
  return std::round(value * scale) / scale;
}

void MultiIntSection::Parse(std::string_view text) {
  rawSections.clear();
  startlist.clear();
  endlist.clear();
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == ',')) {
    text.remove_suffix(1);
  }
  RangeStringSep(text, U',', [this](int64_t, std::string_view element) {
    std::string section = Trim(element);
    if (section.empty()) return true;
    auto [start, end] = Split2Str(section, "~");
    rawSections.push_back(section);
    startlist.push_back(StrToInt64Def(start, 0));
    // nullopt marks a single value. With an end of 0 instead, "7" would be the range 7 to 0 and
    // hold nothing.
    endlist.push_back(section.find('~') != std::string::npos ? std::optional<int64_t>(StrToInt64Def(end, 0))
                                                             : std::nullopt);
    return true;
  });
}

int64_t MultiIntSection::IndexVal(int64_t x) const {
  for (size_t i = 0; i < startlist.size(); i++) {
    // Both ends count, and they are not swapped: "9~1" holds no number. Where sections overlap,
    // the earliest one wins.
    bool holds = endlist[i] ? (startlist[i] <= x && x <= *endlist[i]) : startlist[i] == x;
    if (holds) return static_cast<int64_t>(i);
  }
  return -1;
}

std::string MultiIntSection::IsIn(int64_t x) const {
  int64_t i = IndexVal(x);
  return i < 0 ? std::string() : rawSections[static_cast<size_t>(i)];
}

// Built from the parsed numbers, not from the raw text, so an unreadable end shows as 0. Ranges
// are joined with "-", which Parse does not take as a range sign.
std::string MultiIntSection::String() const {
  std::string out;
  for (size_t i = 0; i < startlist.size(); i++) {
    if (i > 0) out += ',';
    out += std::to_string(startlist[i]);
    if (endlist[i]) out += "-" + std::to_string(*endlist[i]);
  }
  return out;
}

}  // namespace utils
