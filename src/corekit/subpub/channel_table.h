// The topic table both hubs keep: topic -> channel record with its
// subscribers, the snapshot publishers read, and the time of the last
// publish. Item derives from ChannelRecord.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/clock.h"
#include "corekit/subpub/receiver.h"

namespace subpub {

// Channels idle this long without subscribers may be cleaned.
inline constexpr int64_t kChannelIdleSeconds = 600;

struct ChannelRecord {
  explicit ChannelRecord(std::string id) : id(std::move(id)) {}

  // After a change of sesslst: the next reader makes the snapshot anew, so
  // that n subscriptions in a row cost n, not n squared.
  // REQUIRES: the table's write lock.
  void Rebuild() { stale.store(true, std::memory_order_release); }
  // The subscribers as publishers see them. REQUIRES: the table's lock,
  // either mode (readers of sesslst only, so shared holders may build).
  SnapshotPtr Snap() {
    std::lock_guard lock(snapMu);
    if (stale.load(std::memory_order_acquire)) {
      snap = MakeSnapshot(sesslst);
      stale.store(false, std::memory_order_release);
    }
    return snap;
  }
  // REQUIRES: the table's lock, either mode; publishers store concurrently.
  void Touch(int64_t now) {
    if (lastActivityT.load(std::memory_order_relaxed) != now) lastActivityT.store(now, std::memory_order_relaxed);
  }

  const std::string id;
  ReceiverMap sesslst;  // guarded by the table's lock
  std::atomic<int64_t> lastActivityT{0};

 private:
  std::mutex snapMu;
  std::atomic<bool> stale{false};
  SnapshotPtr snap = MakeSnapshot({});  // guarded by snapMu; never changed once made
};

using corekit::NowUnix;

template <class Item>
class ChannelTable {
 public:
  using ItemPtr = std::shared_ptr<Item>;

  // REQUIRES: lk held, either mode.
  Item* Find(const std::string& topic) const {
    auto it = lst.find(topic);
    return it == lst.end() ? nullptr : it->second.get();
  }

  // The topic's snapshot after recording the publish; null when absent.
  SnapshotPtr TouchSnapshot(const std::string& topic) {
    std::shared_lock lock(lk);
    Item* item = Find(topic);
    if (!item) return nullptr;
    item->Touch(NowUnix());
    return item->Snap();
  }

  int64_t Count() {
    std::shared_lock lock(lk);
    return static_cast<int64_t>(lst.size());
  }

  bool CloseIfEmpty(const std::string& topic) {
    std::unique_lock lock(lk);
    auto it = lst.find(topic);
    if (it == lst.end() || !it->second->sesslst.empty()) return false;
    lst.erase(it);
    return true;
  }

  // Removes records without subscribers not published for longer than
  // kChannelIdleSeconds; how many.
  int64_t CleanIdle() {
    const int64_t now = NowUnix();
    std::vector<ItemPtr> idle;
    {
      std::shared_lock lock(lk);
      for (const auto& [topic, item] : lst) {
        if (now - item->lastActivityT.load() > kChannelIdleSeconds) idle.push_back(item);
      }
    }
    if (idle.empty()) return 0;
    int64_t removed = 0;
    std::unique_lock lock(lk);
    for (const ItemPtr& item : idle) {
      auto it = lst.find(item->id);
      if (it != lst.end() && it->second == item && item->sesslst.empty()) {
        lst.erase(it);
        removed++;
      }
    }
    return removed;
  }

  // Removes every record without subscribers.
  void DropEmpty() {
    std::unique_lock lock(lk);
    std::erase_if(lst, [](const auto& kv) { return kv.second->sesslst.empty(); });
  }

  // Takes r out of service. REQUIRES: lk held for writing.
  void Retire(ReceiverPtr r) {
    r->Retire();
    retiring.push_back(std::move(r));
  }

  // The retired receivers of id that may still be running, also those
  // retired by a concurrent Unsub that has not finished waiting: an Unsub
  // waits for them all before it returns. REQUIRES: lk held for writing.
  std::vector<ReceiverPtr> RetiredOf(const std::string& id) {
    std::erase_if(retiring, [](const ReceiverPtr& r) { return r->Idle(); });
    std::vector<ReceiverPtr> out;
    for (const ReceiverPtr& r : retiring) {
      if (r->id == id) out.push_back(r);
    }
    return out;
  }

  std::shared_mutex lk;
  std::unordered_map<std::string, ItemPtr> lst;  // guarded by lk
  std::vector<ReceiverPtr> retiring;             // guarded by lk
};

// REQUIRES: no hub lock held.
inline void WaitIdle(const std::vector<ReceiverPtr>& receivers) {
  for (const ReceiverPtr& r : receivers) r->WaitIdle();
}

}  // namespace subpub
