// GSyncMapGroup: the toolkit's concurrent map (registries of plugins,
// connections, holders, listeners, sessions): the core SyncMap with its
// get-or-create and listings, plus the search listing of status pages.
// GSyncMap: a concurrent map of such groups with get-or-create of a group.
//
// Thread-safe without a lock of the caller's (see corekit/sync_map.h).
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "corekit/concurrent_map.h"
#include "corekit/sync_map.h"

namespace utils {

using corekit::CreateFunc;
using corekit::DiscardFunc;
using corekit::PairFilter;
using corekit::PairLess;
using corekit::PairVisitor;
using corekit::ValueLess;

class GSyncMapGroup : public corekit::SyncMap {
 public:
  // The values that match the search value (all when it is none; values
  // without ISearchVal always match), ascending by CompareLess.
  std::vector<std::any> FilterAndSort(const std::any& search) const;
  // visit(position, value) over FilterAndSort until it returns false.
  void FilterAndSortRange(const std::any& search,
                          const std::function<bool(int64_t index, const std::any& value)>& visit) const;
};

using GSyncMapGroupPtr = std::shared_ptr<GSyncMapGroup>;

class GSyncMap {
 public:
  // The group stored under the key; a new empty one when absent.
  GSyncMapGroupPtr CheckGetGroup(std::any key);

 private:
  corekit::ConcurrentMap storeMap;  // group key -> GSyncMapGroupPtr
};

}  // namespace utils
