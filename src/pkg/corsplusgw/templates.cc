#include "pkg/corsplusgw/templates.h"

namespace corsplusgw {
namespace {

constexpr std::string_view kTrimQ = "trimq.";

}  // namespace

std::string ReplacePlaceholderEx(std::string_view templ, const ValueLookup& lookup, bool trimq) {
  std::string out;
  out.reserve(templ.size());
  size_t i = 0;
  while (i < templ.size()) {
    const size_t open = templ.find("{{", i);
    if (open == std::string_view::npos) break;
    const size_t close = templ.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    const std::string name(templ.substr(open + 2, close - open - 2));
    if (name.empty()) break;
    const size_t end = close + 2;
    if (trimq && name.starts_with(kTrimQ)) {
      const bool quoted = open > i && templ[open - 1] == '"' && end < templ.size() && templ[end] == '"';
      std::optional<std::string> v;
      if (quoted) v = lookup(name.substr(kTrimQ.size()));
      if (v) {
        out.append(templ.substr(i, open - 1 - i));
        out.append(*v);
        i = end + 1;
      } else {
        out.append(templ.substr(i, end - i));
        i = end;
      }
      continue;
    }
    if (auto v = lookup(name)) {
      out.append(templ.substr(i, open - i));
      out.append(*v);
    } else {
      out.append(templ.substr(i, end - i));
    }
    i = end;
  }
  out.append(templ.substr(i));
  return out;
}

ValueLookup ChainLookup(ValueLookup first, ValueLookup second) {
  return [first = std::move(first), second = std::move(second)](const std::string& n) -> std::optional<std::string> {
    if (auto v = first(n)) return v;
    return second(n);
  };
}

}  // namespace corsplusgw
