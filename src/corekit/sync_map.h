// SyncMap: a concurrent map from values of any type to values of any type
// with get-or-create and filtered, sorted listings; the registries of shared
// objects are kept in it.
//
// Thread-safe without a lock of the caller's: single-key operations are
// atomic; listings are walks that may miss concurrent changes. Filters run
// during the walk, orderings and the visitors of the collecting listings
// after it, never under a lock of the map. Orderings need not be stable.
#pragma once

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/concurrent_map.h"

namespace corekit {

// visitor (key, value) -> whether to continue; filter (key, value) -> keep.
using PairVisitor = std::function<bool(const std::any& key, const std::any& value)>;
using PairFilter = PairVisitor;
// true when a sorts before b.
using ValueLess = std::function<bool(const std::any& a, const std::any& b)>;
using PairLess = std::function<bool(const std::any& key_a, const std::any& value_a,
                                    const std::any& key_b, const std::any& value_b)>;
using CreateFunc = std::function<std::any()>;
using DiscardFunc = std::function<void(const std::any& value)>;

class SyncMap {
 public:
  int32_t AsInt32(std::any key, int32_t def) const;
  std::string AsString(std::any key, std::string_view def) const;
  // "k1=v1;k2=v2": pieces at every ";", key and value at the first "=", both
  // stored as texts; empty pieces store the empty key.
  void BatchSetFromStr(std::string_view text);
  void Clear();
  bool Contain(std::any key) const;
  int64_t Count() const;
  int64_t CountFunc(const PairFilter& pred) const;  // null counts every entry
  // The stored value (none too), or def when the key is absent.
  std::any Get(std::any key, std::any def) const;
  std::vector<std::any> List() const;
  // Values of the pairs the filter keeps (all for null), sorted by less when given.
  std::vector<std::any> ListEx(const PairFilter& filter, const ValueLess& less) const;
  // Snapshot of the kept pairs, sorted when less is given, visited until false.
  void ListRangeV2(const PairFilter& filter, const PairLess& less, const PairVisitor& visit) const;
  // mode 0, snapshot 0: Range(visit); mode 1, snapshot 0: a direct walk that
  // visits every kept pair whatever the visitor answers; otherwise ListRangeV2.
  void ListRangeV3(int64_t mode, int64_t snapshot, const PairFilter& filter, const PairLess& less,
                   const PairVisitor& visit) const;
  std::vector<std::any> ListSorted(const ValueLess& less) const;
  std::pair<std::any, bool> Load(std::any key) const;
  std::pair<std::any, bool> LoadAndDelete(std::any key);
  // (the value now stored, true when the key already held one).
  std::pair<std::any, bool> LoadOrStore(std::any key, std::any value);
  std::any LoadOrStoreFunc(std::any key, const CreateFunc& create, const DiscardFunc& discard);
  // Calls create only when the key is absent; when another thread stored a
  // value first, that value wins and the new one goes to discard (if given).
  // The flag is false only for the caller whose value was stored.
  std::pair<std::any, bool> LoadOrStoreFunc2(std::any key, const CreateFunc& create,
                                             const DiscardFunc& discard);
  std::any PickFirst(const PairFilter& filter, const ValueLess& less) const;
  void Range(const PairVisitor& visit) const;
  void Remove(std::any key);
  std::pair<std::any, bool> RemoveAndGet(std::any key);
  bool RemoveEx(std::any key);
  void Set(std::any key, std::any value);
  void Store(std::any key, std::any value);
  // The text values of ListEx joined by sep; other values are skipped.
  std::string ValAsString(std::string_view sep, const PairFilter& filter, const ValueLess& less) const;
  // ValAsString by text order, ascending when desc is 0; non-texts sort as "".
  std::string ValAsString2(std::string_view sep, const PairFilter& filter, int64_t desc) const;

 private:
  ConcurrentMap storeMap;
};

// Sorts with a caller's ordering. Stable merging stays in bounds even when
// the ordering is not a strict weak order (some call two equal values less).
template <class T, class Less>
void SortByCallerOrder(std::vector<T>& v, const Less& less) {
  std::stable_sort(v.begin(), v.end(), less);
}

}  // namespace corekit
