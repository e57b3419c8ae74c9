/*
 * Producers add under one lock and the sender sleeps on a condition until an item or the close
 * arrives.
 */
#include "vek-plugs/sp/redis/publish_queue.h"

#include <utility>

namespace redis {

bool PublishQueue::Push(Item item) {
  {
    std::lock_guard lock(mu);
    // With a bound of 100, nine 11-byte items make 99 and a tenth is refused.
    if (closed || bytes + sizeOf(item) > maxBytes) {
      dropped++;
      return false;
    }
    bytes += sizeOf(item);
    items.push_back(std::move(item));
  }
  ready.notify_one();
  return true;
}

bool PublishQueue::Pop(Item& out) {
  std::unique_lock lock(mu);
  ready.wait(lock, [this] { return closed || !items.empty(); });
  // Close empties the deque, so front() must not be reached after it.
  if (closed) return false;
  out = std::move(items.front());
  items.pop_front();
  bytes -= sizeOf(out);
  return true;
}

void PublishQueue::Close() {
  {
    std::lock_guard lock(mu);
    closed = true;
    items.clear();
    bytes = 0;
  }
  ready.notify_all();
}

int64_t PublishQueue::Dropped() const {
  std::lock_guard lock(mu);
  return dropped;
}

}  // namespace redis
