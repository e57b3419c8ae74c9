/*
 * Keeps shared entries in a map and charges each slot for its bytes: Get finds or makes an entry
 * and charges its key, and Store writes a read's outcome and charges its text too. Both make room
 * before they charge. They hold the cache's lock and may take an entry's lock inside it, so a
 * caller must hold no entry's mu when calling them. Callers share ownership of an entry, which
 * therefore outlives its eviction.
 */
#include "vek-plugs/dbs/kv_cache.h"

namespace dbs {

void KvCache::SetMaxBytes(size_t n) {
  std::lock_guard lock(mu_);
  maxBytes_ = n;
}

KvCache::Map::iterator KvCache::erase(Map::iterator it) {
  bytes_ -= it->second.bytes;
  return items_.erase(it);
}

void KvCache::makeRoom(size_t entries, size_t extra, Map::const_iterator keep) {
  auto over = [&] { return items_.size() + entries > kMaxEntries || bytes_ + extra > maxBytes_; };
  if (!over()) return;
  const auto now = corekit::SteadyNow();
  auto uptime = [](const Slot& slot) {
    std::lock_guard ilock(slot.item->mu);
    return slot.item->Uptime;
  };
  for (auto it = items_.begin(); it != items_.end();) {
    it = it != keep && now - uptime(it->second) >= expire_ ? erase(it) : std::next(it);
  }
  while (over()) {
    auto oldest = items_.end();
    corekit::SteadyTime oldestT = corekit::SteadyTime::max();
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (it == keep) continue;
      if (const corekit::SteadyTime t = uptime(it->second); t < oldestT) oldestT = t, oldest = it;
    }
    // Nothing but keep is left, so the loop ends even if the bounds are still exceeded.
    if (oldest == items_.end()) return;
    erase(oldest);
  }
}

std::shared_ptr<KvItem> KvCache::Get(const std::string& key, std::chrono::nanoseconds expire) {
  std::lock_guard lock(mu_);
  expire_ = expire;
  if (auto it = items_.find(key); it != items_.end()) return it->second.item;
  const size_t bytes = key.size() + kEntryBytes;
  // Its Uptime is the epoch until Store runs, so a new entry ranks as the oldest.
  auto item = std::make_shared<KvItem>();
  makeRoom(1, bytes, items_.end());
  items_.emplace(key, Slot{item, bytes});
  bytes_ += bytes;
  return item;
}

void KvCache::Store(const std::string& key, const std::shared_ptr<KvItem>& item, std::optional<std::string> val,
                    corekit::Error err) {
  std::lock_guard lock(mu_);
  const size_t bytes = key.size() + kEntryBytes + (val ? val->size() : 0);
  {
    std::lock_guard ilock(item->mu);
    item->Val = std::move(val);
    item->Err = err;
    item->Uptime = corekit::SteadyNow();
  }
  auto it = items_.find(key);
  // Comparing pointers matters because the key may have been evicted and made again, and its slot
  // then charges another item.
  if (it == items_.end() || it->second.item != item) return;  // dropped meanwhile
  bytes_ -= it->second.bytes;
  // With the old charge taken out and zeroed, erase cannot subtract it twice.
  it->second.bytes = 0;
  if (bytes > maxBytes_) {
    erase(it);
    return;
  }
  makeRoom(0, bytes, it);
  it->second.bytes = bytes;
  bytes_ += bytes;
}

size_t KvCache::Size() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

size_t KvCache::Bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

void KvCache::Clear() {
  std::lock_guard lock(mu_);
  items_.clear();
  bytes_ = 0;
}

}  // namespace dbs
