#include "pkg/corsplusgw/templates.h"

namespace corsplusgw {

std::string ReplacePlaceholderEx(std::string_view templ, const ValueLookup& lookup, bool trimq) {
  return frontbase::RenderTemplate(templ, lookup, trimq, true);
}

ValueLookup ChainLookup(ValueLookup first, ValueLookup second) {
  return [first = std::move(first), second = std::move(second)](const std::string& n) -> std::optional<std::string> {
    if (auto v = first(n)) return v;
    return second(n);
  };
}

}  // namespace corsplusgw
