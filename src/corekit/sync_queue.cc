#include "corekit/sync_queue.h"

#include <mutex>
#include <vector>

namespace corekit {
namespace {

// Whether a node just unlinked may go back to the pool: not while a snapshot
// of Range still holds it, since a recycled node could then be taken for the
// entry it held before. Snapshots take their references under the read
// lock, so under the write lock the count is exact or too high (the node is
// then simply freed later). REQUIRES: write lock held.
bool Poolable(const DLinkNodePtr& node) { return node.use_count() == 1; }

}  // namespace

std::shared_ptr<SyncQueue> NewSyncQueue() { return std::make_shared<SyncQueue>(); }

void SyncQueue::Push(std::any value) {
  DLinkNodePtr n = NewDlinknodeFromPool();
  n->Value = std::move(value);
  std::unique_lock lk(lock);
  dlist.Append(n);
}

std::pair<bool, std::any> SyncQueue::Pop() {
  DLinkNodePtr n;
  std::any value;
  bool pool = false;
  {
    std::unique_lock lk(lock);
    n = dlist.RemoveFirst();
    if (!n) return {false, std::any()};
    value = std::move(n->Value);
    pool = Poolable(n);
  }
  if (pool) n->release2Pool();
  return {true, std::move(value)};
}

std::pair<bool, std::any> SyncQueue::Peek() const {
  std::shared_lock lk(lock);
  DLinkNodePtr n = dlist.First();
  if (!n) return {false, std::any()};
  return {true, n->Value};
}

int32_t SyncQueue::Count() const {
  std::shared_lock lk(lock);
  return dlist.Count();
}

void SyncQueue::Reset() {
  std::vector<std::pair<DLinkNodePtr, bool>> removed;
  {
    std::unique_lock lk(lock);
    removed.reserve(dlist.Count());
    while (DLinkNodePtr n = dlist.RemoveFirst()) {
      bool pool = Poolable(n);
      removed.emplace_back(std::move(n), pool);
    }
  }
  // Values are destroyed outside the lock.
  for (auto& [n, pool] : removed) {
    if (pool) {
      n->release2Pool();
    } else {
      n->Value.reset();
    }
  }
}

int64_t SyncQueue::PopTaskArgMaxFunc(int64_t n, const TakeFunc& take) {
  int64_t taken = 0;
  while (taken < n) {
    auto [ok, value] = Pop();
    if (!ok) break;
    ++taken;
    if (!take(std::move(value))) break;
  }
  return taken;
}

void SyncQueue::Range(const Visitor& visit) {
  std::vector<std::pair<DLinkNodePtr, std::any>> snap;
  {
    std::shared_lock lk(lock);
    snap.reserve(dlist.Count());
    for (DLinkNodePtr& n : dlist.Nodes()) snap.emplace_back(n, n->Value);
  }
  for (size_t i = 0; i < snap.size(); ++i) {
    bool remove = false;
    bool go = visit(static_cast<int64_t>(i), snap[i].second, remove);
    if (remove) {
      DLinkNodePtr n = std::move(snap[i].first);
      bool pool = false;
      {
        std::unique_lock lk(lock);
        pool = dlist.Remove(n) && Poolable(n);
      }
      if (pool) n->release2Pool();
    }
    if (!go) break;
  }
}

}  // namespace corekit
