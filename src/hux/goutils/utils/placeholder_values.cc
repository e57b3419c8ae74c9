#include "hux/goutils/utils/placeholder_values.h"

#include "corekit/placeholder.h"
#include "hux/goutils/utils/convert.h"
#include "hux/goutils/utils/named_values.h"

namespace utils {

std::string ReplacePlaceholderFunc(std::string_view text, std::string_view start, std::string_view end,
                                   const PlaceholderLookup& lookup) {
  return corekit::ReplacePlaceholder(text, start, end, [&](const std::string& name) {
    auto [found, value] = lookup(name);
    return std::pair{found ? GetStrValue(value, "") : std::string(), found};
  });
}

std::string ReplacePlaceholder(std::string_view text, std::string_view start, std::string_view end) {
  return ReplacePlaceholderFunc(text, start, end,
                                [](const std::string& name) { return InvokeFactoryVarFuncText(name, {}, {}); });
}

}  // namespace utils
