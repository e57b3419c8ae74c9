// A concurrent hash map from values of any type to values of any type, the
// store of the SyncMap listings. Keys and values are kept in their canonical
// forms (any_key.h); keys must be comparable values.
//
// Thread-safe: every operation is atomic per key. Range visits each key at
// most once and shows changes made during the walk or not; its visitor runs
// outside the map's locks, so it may store and delete.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "corekit/any_key.h"

namespace corekit {

class ConcurrentMap {
 public:
  using Visitor = std::function<bool(const std::any& key, const std::any& value)>;

  std::pair<std::any, bool> Load(std::any key) const;
  void Store(std::any key, std::any value);
  // (the value now stored, true when the key already held one).
  std::pair<std::any, bool> LoadOrStore(std::any key, std::any value);
  std::pair<std::any, bool> LoadAndDelete(std::any key);
  // Walks until the visitor returns false.
  void Range(const Visitor& visit) const;

 private:
  static constexpr size_t kShards = 16;
  struct Shard {
    mutable std::shared_mutex mu;
    std::unordered_map<std::any, std::any, AnyKeyHash, AnyKeyEqual> entries;  // guarded by mu
  };
  const Shard& ShardOf(const std::any& key) const { return shards_[AnyHash(key) % kShards]; }
  Shard& ShardOf(const std::any& key) { return shards_[AnyHash(key) % kShards]; }

  std::array<Shard, kShards> shards_;
};

// The number of entries, counted by one walk.
int64_t SyncMapLength(const ConcurrentMap& m);

}  // namespace corekit
