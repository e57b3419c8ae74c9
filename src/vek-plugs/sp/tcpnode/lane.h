// Lane: the ordered hand-off from a network loop to the keyed workers
// (grouptask::DefaultGroupTask). The work posted to one lane runs one item
// at a time, in posting order, on a worker and never on the poster's
// thread: subscriber callbacks stay off the I/O threads, and the data and
// events of one connection keep their order. The lane counts the bytes it
// holds; over its bound Post tells the producer to pause, and the resume
// callback runs once the backlog has fallen to half the bound. A drain
// that runs dry after a chunk of bytes stays a moment for more, since a
// stream brings its next chunk at once and a new drain costs a trip
// through the workers' dispatcher; after other work it ends at once.
//
// A lane orders its work itself: each drain goes to the workers as a group
// of its own that no table holds, so a connection that only reads (a rover
// after its login) holds neither a group nor queue storage, and a burst of
// work costs no table entry made and removed.
//
// Thread-safe. Hold it in a shared_ptr: queued work keeps it alive.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tcpnode {

class Lane : public std::enable_shared_from_this<Lane> {
 public:
  explicit Lane(size_t bound);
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
  mutable std::mutex mu;
  // guarded by mu: the queue, from head on; its storage is given back
  // whenever it runs empty.
  std::vector<Item> items;
  size_t head = 0;                 // guarded by mu
  size_t held = 0;                 // guarded by mu: bytes of items not yet done
  size_t undone = 0;               // guarded by mu: items posted and not yet done
  bool running = false;            // guarded by mu: a drain is queued or runs
  bool lingering = false;          // guarded by mu: the drain waits for more
  std::condition_variable more;    // a lingering drain waits on it
  bool paused = false;             // guarded by mu
  std::function<void()> resume;    // guarded by mu
};

}  // namespace tcpnode
