// The executor's key table: a sharded hash map from keys of any comparable
// type (corekit/any_key.h) to shared values of one type. Typed rather than
// a map of std::any values, so that a look-up on the posting path copies
// one shared pointer and allocates nothing.
//
// Thread-safe: every operation is atomic per key. Range visits each entry
// at most once and shows changes made during the walk or not.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corekit/any_key.h"

namespace utils {

template <class V>
class AnyKeyTable {
 public:
  using Ptr = std::shared_ptr<V>;

  Ptr Load(const std::any& key) const {
    const Shard& s = shardOf(key);
    std::shared_lock lock(s.mu);
    auto it = s.entries.find(key);
    return it == s.entries.end() ? nullptr : it->second;
  }
  // (the value now stored, true when the key already held one).
  std::pair<Ptr, bool> LoadOrStore(const std::any& key, Ptr value) {
    Shard& s = shardOf(key);
    std::unique_lock lock(s.mu);
    auto [it, inserted] = s.entries.emplace(key, std::move(value));
    return {it->second, !inserted};
  }
  // Removes the key while it still maps to value.
  bool RemoveIf(const std::any& key, const Ptr& value) {
    Shard& s = shardOf(key);
    std::unique_lock lock(s.mu);
    auto it = s.entries.find(key);
    if (it == s.entries.end() || it->second != value) return false;
    s.entries.erase(it);
    return true;
  }
  // visit(value) -> whether to go on. Runs under a shard's read lock: it
  // must be short and must not touch the table.
  void RangeLocked(const std::function<bool(const Ptr& value)>& visit) const { RangeLockedFrom(0, visit); }
  // The same walk, beginning at the shard start (mod the shard count) and
  // wrapping around; returns the shard the walk stopped in.
  size_t RangeLockedFrom(size_t start, const std::function<bool(const Ptr& value)>& visit) const {
    for (size_t i = 0; i < kShards; i++) {
      const size_t at = (start + i) % kShards;
      const Shard& s = shards_[at];
      std::shared_lock lock(s.mu);
      for (const auto& [key, value] : s.entries) {
        if (!visit(value)) return at;
      }
    }
    return start % kShards;
  }
  // A copy of the values, for walks that do more than look.
  std::vector<Ptr> Values() const {
    std::vector<Ptr> out;
    RangeLocked([&](const Ptr& v) {
      out.push_back(v);
      return true;
    });
    return out;
  }

 private:
  static constexpr size_t kShards = 16;
  struct alignas(64) Shard {  // one cache line start each: no false sharing
    mutable std::shared_mutex mu;
    std::unordered_map<std::any, Ptr, corekit::AnyKeyHash, corekit::AnyKeyEqual> entries;  // guarded by mu
  };
  const Shard& shardOf(const std::any& key) const { return shards_[corekit::AnyHash(key) % kShards]; }
  Shard& shardOf(const std::any& key) { return shards_[corekit::AnyHash(key) % kShards]; }

  std::array<Shard, kShards> shards_;
};

}  // namespace utils
