// A first-in first-out queue of values of any type over a DLinklist whose
// nodes come from the shared node pool, so that a steady stream of pushes
// and pops allocates nothing once the pool is warm.
//
// Thread-safe: a reader-writer lock guards the list; callbacks run outside
// it and may push and pop on the same queue.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <utility>

#include "corekit/dlinklist.h"

namespace corekit {

class SyncQueue {
 public:
  using TakeFunc = std::function<bool(std::any value)>;
  // visitor (index, value, remove flag to set) -> whether to continue.
  using Visitor = DLinklist::VisitorEx;

  void Push(std::any value);
  // (true, oldest value) removing it; (false, none) when empty.
  std::pair<bool, std::any> Pop();
  std::pair<bool, std::any> Peek() const;
  int32_t Count() const;
  void Reset();

  // Pops and hands over up to n values, one lock per value; stops early when
  // the queue is empty or take returns false (that value is already taken).
  // Returns the number handed over.
  int64_t PopTaskArgMaxFunc(int64_t n, const TakeFunc& take);

  // Visits a snapshot of the queue; the visitor sees each value as it was
  // when the snapshot was taken. A flagged entry is removed if it is still
  // queued.
  void Range(const Visitor& visit);

 private:
  mutable std::shared_mutex lock;
  DLinklist dlist;  // guarded by lock
};

std::shared_ptr<SyncQueue> NewSyncQueue();

}  // namespace corekit
