#include "hux/goutils/utils/named_values.h"

#include <vector>

#include "corekit/format.h"
#include "corekit/sync_map.h"
#include "hux/goutils/utils/convert.h"

namespace utils {
namespace {

// The value a look-up sees.
std::any Resolve(const std::any& stored, const std::any& sender, const corekit::Args& args) {
  const auto* fn = std::any_cast<FactoryVarFunc>(&stored);
  return fn && *fn ? (*fn)(sender, args) : stored;
}

}  // namespace

std::string VarToStr(const std::any& name) {
  if (const auto* s = std::any_cast<std::string>(&name)) return *s;
  std::string text = GetStrValue(name, "");
  return text.empty() ? corekit::Sprintf("%p", name) : text;
}

std::pair<bool, std::any> InvokeFactoryVarFuncText(const std::string& name, const std::any& sender,
                                                   const corekit::Args& args) {
  std::any stored = factory::GetVar(name);
  if (!stored.has_value()) return {false, std::any()};
  return {true, Resolve(stored, sender, args)};
}

void RangeFactoryVarsFuncEx(int64_t sortSwitch, const VarFilter& filter, const VarLess& less, const VarFilter& visitor) {
  std::vector<std::pair<std::string, std::any>> kept;
  kept.reserve(1024);
  factory::RangeVarListEx([&](const std::string& name, const std::any& stored) {
    std::any value = Resolve(stored, std::any(), {});
    if (!filter || filter(name, value)) kept.emplace_back(name, std::move(value));
    return false;
  });
  if (sortSwitch == 1 && less) {
    corekit::SortByCallerOrder(kept, [&](const auto& a, const auto& b) { return less(a.first, a.second, b.first, b.second); });
  }
  if (!visitor) return;
  for (const auto& [name, value] : kept) {
    if (!visitor(name, value)) return;
  }
}

}  // namespace utils
