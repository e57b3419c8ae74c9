#include "hux/goutils/utils/compare.h"

#include "corekit/format.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/convert.h"

namespace utils {

bool CompareLess(const std::any& a, const std::any& b) {
  if (const auto* c = dynamic_cast<const ICompareLess*>(ObjectOf(a))) return c->CompareLess(b);
  if (const auto* c = dynamic_cast<const ICompareLess*>(ObjectOf(b))) return !c->CompareLess(a);
  if (const auto* i = std::any_cast<int64_t>(&a)) return *i < GetInt64Value(b, 0);
  if (const auto* f = std::any_cast<float>(&a)) return *f < static_cast<float>(GetFloat64Value(b, 0));
  if (const auto* d = std::any_cast<double>(&a)) return *d < GetFloat64Value(b, 0);
  return corekit::FormatValue(a) < corekit::FormatValue(b);
}

void SortCompareLess(std::vector<std::any>& values) { StableSortTolerant(values, CompareLess); }

}  // namespace utils
