// SafeList: a locked list of values of any type in insertion order (the
// logger's writers).
//
// Thread-safe. Values are equal when of the same kind and value
// (corekit/any_key.h); values that take part in comparisons must be numbers,
// texts, bytes, errors or objects (others raise std::invalid_argument).
// ForEach and Range walk a snapshot, so callbacks run without the lock and
// may add or remove values; they see the list as it was when the walk began.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace utils {

class SafeList {
 public:
  SafeList();

  void Add(std::any value);
  // false when an equal value is already there.
  bool AddIfNoExists(std::any value);
  // Removes the first equal value; later values move up one place.
  bool Remove(std::any value);
  bool Exists(std::any value) const;
  int64_t Count() const;
  void Clear();
  void ForEach(const std::function<void(const std::any& value)>& fn) const;
  // Calls visit in order until it returns false.
  void Range(const std::function<bool(const std::any& value)>& visit) const;

 private:
  std::vector<std::any> Snapshot() const;

  mutable std::shared_mutex lock;
  std::vector<std::any> list;  // guarded by lock
};

std::shared_ptr<SafeList> NewSafeList();

}  // namespace utils
