// PublishQueue: messages on their way to Redis, between the threads that
// hand them to a stream node and its one sender. Bounded in the bytes the
// messages hold: a message that does not fit is refused at once and
// counted, so a slow server costs dropped messages, never the time of the
// stream that feeds the node.
//
// Thread-safe; Pop is for the one sender.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace redis {

class PublishQueue {
 public:
  struct Item {
    std::string topic;
    std::string data;
  };

  explicit PublishQueue(int64_t maxBytes) : maxBytes(maxBytes) {}

  // false, and one more drop, when the item would pass the bound or the
  // queue is closed.
  bool Push(Item item);
  // Waits for the oldest item; false once closed.
  bool Pop(Item& out);
  // Ends the waits; what is left is dropped.
  void Close();
  int64_t Dropped() const;

 private:
  static int64_t sizeOf(const Item& it) { return static_cast<int64_t>(it.topic.size() + it.data.size()); }

  const int64_t maxBytes;
  mutable std::mutex mu;
  std::condition_variable ready;
  std::deque<Item> items;  // guarded by mu
  int64_t bytes = 0;       // guarded by mu: held by items
  int64_t dropped = 0;     // guarded by mu
  bool closed = false;     // guarded by mu
};

}  // namespace redis
