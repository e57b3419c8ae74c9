// Lane: the ordered hand-off from a network loop to the keyed workers
// (grouptask::DefaultGroupTask). The work posted to one lane runs one item
// at a time, in posting order, on a worker and never on the poster's
// thread: subscriber callbacks stay off the I/O threads, and the data and
// events of one connection keep their order. The lane counts the bytes it
// holds; over its bound Post tells the producer to pause, and the resume
// callback runs once the backlog has fallen to half the bound. A drain
// that runs dry stays a moment for more, since a stream brings its next
// chunk at once and a new drain costs a trip through the workers'
// dispatcher.
//
// Each lane is a group of its own in the workers, dropped with the lane:
// a connection's group does not outlive it.
//
// Thread-safe. Hold it in a shared_ptr: queued work keeps it alive.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tcpnode {

class Lane : public std::enable_shared_from_this<Lane> {
 public:
  explicit Lane(size_t bound);
  ~Lane();
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  // Queues fn; false when the lane now holds more than its bound, and the
  // resume callback will run once it has drained to half of it.
  bool Post(std::function<void()> fn, size_t bytes = 0);
  // Runs on the lane's worker; set before the producer may pause.
  void SetResume(std::function<void()> fn);
  bool Paused() const;
  // Whether every item posted so far has run to its end: work the poster
  // does itself from here on cannot overtake any of it.
  bool Drained() const;
  // Whether the calling thread is running an item of some lane.
  static bool InLane();

 private:
  struct Item {
    std::function<void()> fn;
    size_t bytes;
  };
  void schedule();
  void drain();

  const size_t bound;
  const std::string key;  // the workers' group
  mutable std::mutex mu;
  std::deque<Item> items;          // guarded by mu
  size_t held = 0;                 // guarded by mu: bytes of items not yet done
  size_t undone = 0;               // guarded by mu: items posted and not yet done
  bool running = false;            // guarded by mu: a drain is queued or runs
  bool lingering = false;          // guarded by mu: the drain waits for more
  std::condition_variable more;    // a lingering drain waits on it
  bool paused = false;             // guarded by mu
  std::function<void()> resume;    // guarded by mu
};

}  // namespace tcpnode
