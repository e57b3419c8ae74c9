/*
 * Splits node text at its first two dashes and prints keys with four decimals, so positions that
 * round alike share one node.
 */
#include "pkg/itrf/node_key.h"

#include "corekit/format.h"
#include "corekit/text_convert.h"

namespace itrf {

std::array<double, 3> ParseNodeText(std::string_view text) {
  std::array<double, 3> v{};
  for (int i = 0; i < 3; ++i) {
    // The third number takes all the rest, so "114.5-30.5--2" gives height -2.
    const size_t p = i == 2 ? std::string_view::npos : text.find('-');
    v[i] = corekit::ParseFloat64(text.substr(0, p)).value_or(0);
    if (p == std::string_view::npos) break;
    text.remove_prefix(p + 1);
  }
  return v;
}

std::string NodeKey(double lng, double lat) { return corekit::Sprintf("%.4f-%.4f", lng, lat); }

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> out;
  for (size_t p = 0;;) {
    const size_t c = line.find(',', p);
    // Empty fields are kept: "a,,b" gives three, an empty line one.
    out.push_back(line.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p));
    if (c == std::string_view::npos) return out;
    p = c + 1;
  }
}

}  // namespace itrf
