// QueueMax: a first-in first-out queue that holds at most a configured
// number of values and drops the oldest when a new one arrives at the limit.
//
// No lock: the owner serializes every operation, the cursor moves of Peek,
// FetchLast and FetchPre included.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "hux/goutils/utils/dlinklist.h"

namespace utils {

class QueueMax {
 public:
  // Called with every value that leaves the queue.
  using RemoveFunc = std::function<void(QueueMax& queue, const std::any& value)>;
  using Visitor = DLinklist::VisitorEx;
  using MatchFunc = std::function<bool(const std::any& older, const std::any& newer)>;

  QueueMax() = default;
  QueueMax(const QueueMax&) = delete;
  QueueMax& operator=(const QueueMax&) = delete;

  // Negative: no limit; 0 keeps the last value only.
  QueueMax& ConfigMaxQueueSize(int64_t limit);
  int64_t GetMaxQueueSize() const { return max_queue_size; }
  int64_t Count() const { return dlist.Count(); }

  void Push(std::any value);
  std::pair<bool, std::any> Pop();
  // The oldest value, with the cursor on it.
  std::pair<bool, std::any> Peek();
  // The newest value with the cursor on it; none when empty.
  std::any FetchLast();
  // The value before the cursor, the cursor moving there; none past the oldest.
  std::any FetchPre();
  // Whether the newest n values match pairwise, each with its successor;
  // false with fewer than n values or n <= 1.
  bool CheckMatchN(int64_t n, const MatchFunc& match);
  std::vector<std::any> PeekAll() const { return dlist.List(); }
  std::vector<std::any> PeekLast() const { return dlist.List(); }
  // RangeEx; flagged values leave through OnRemoveFunc.
  void Range(const Visitor& visit);

  RemoveFunc OnRemoveFunc;

 private:
  void Drop(const DLinkNodePtr& node);

  DLinklist dlist;
  int64_t max_queue_size = 0;
};

std::shared_ptr<QueueMax> NewQueueMax();

}  // namespace utils
