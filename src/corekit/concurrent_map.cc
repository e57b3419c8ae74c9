#include "corekit/concurrent_map.h"

#include <mutex>
#include <vector>

namespace corekit {

std::pair<std::any, bool> ConcurrentMap::Load(std::any key) const {
  key = CanonicalAny(std::move(key));
  const Shard& s = ShardOf(key);
  std::shared_lock lk(s.mu);
  auto it = s.entries.find(key);
  if (it == s.entries.end()) return {std::any(), false};
  return {it->second, true};
}

void ConcurrentMap::Store(std::any key, std::any value) {
  key = CanonicalAny(std::move(key));
  value = CanonicalAny(std::move(value));
  Shard& s = ShardOf(key);
  std::any old;  // destroyed outside the lock
  std::unique_lock lk(s.mu);
  auto [it, added] = s.entries.try_emplace(std::move(key));
  old = std::exchange(it->second, std::move(value));
}

std::pair<std::any, bool> ConcurrentMap::LoadOrStore(std::any key, std::any value) {
  key = CanonicalAny(std::move(key));
  Shard& s = ShardOf(key);
  std::unique_lock lk(s.mu);
  auto it = s.entries.find(key);
  if (it != s.entries.end()) return {it->second, true};
  value = CanonicalAny(std::move(value));
  s.entries.emplace(std::move(key), value);
  return {std::move(value), false};
}

std::pair<std::any, bool> ConcurrentMap::LoadAndDelete(std::any key) {
  key = CanonicalAny(std::move(key));
  Shard& s = ShardOf(key);
  std::unique_lock lk(s.mu);
  auto node = s.entries.extract(key);
  lk.unlock();
  if (node.empty()) return {std::any(), false};
  return {std::move(node.mapped()), true};
}

void ConcurrentMap::Range(const Visitor& visit) const {
  // One shard at a time: copy it under its lock, visit the copy without.
  std::vector<std::pair<std::any, std::any>> copy;
  for (const Shard& s : shards_) {
    copy.clear();
    {
      std::shared_lock lk(s.mu);
      copy.assign(s.entries.begin(), s.entries.end());
    }
    for (const auto& [k, v] : copy) {
      if (!visit(k, v)) return;
    }
  }
}

int64_t SyncMapLength(const ConcurrentMap& m) {
  int64_t n = 0;
  m.Range([&n](const std::any&, const std::any&) {
    ++n;
    return true;
  });
  return n;
}

}  // namespace corekit
