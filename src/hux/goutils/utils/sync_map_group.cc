#include "hux/goutils/utils/sync_map_group.h"

#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/compare.h"

namespace utils {

std::vector<std::any> GSyncMapGroup::FilterAndSort(const std::any& search) const {
  std::vector<std::any> out = ListEx(
      [&search](const std::any&, const std::any& v) {
        return !search.has_value() || TrySearchVal(v, search);
      },
      nullptr);
  SortCompareLess(out);
  return out;
}

void GSyncMapGroup::FilterAndSortRange(
    const std::any& search, const std::function<bool(int64_t index, const std::any& value)>& visit) const {
  int64_t i = 0;
  for (const std::any& v : FilterAndSort(search)) {
    if (!visit(i++, v)) return;
  }
}

GSyncMapGroupPtr GSyncMap::CheckGetGroup(std::any key) {
  if (auto [v, ok] = storeMap.Load(key); ok) return std::any_cast<GSyncMapGroupPtr>(v);
  // Of two racing callers, both get the group that was stored first.
  return std::any_cast<GSyncMapGroupPtr>(
      storeMap.LoadOrStore(std::move(key), std::make_shared<GSyncMapGroup>()).first);
}

}  // namespace utils
