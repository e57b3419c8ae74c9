// FanoutSenders: the threads fan-outs hand their shards to, one a core,
// each with a queue of its own, so that a frame wakes every core at once
// and no sender waits behind another's lock. A shard keeps the sender it
// was given, so its frames are sent in order. Posting never waits: it may
// come from an I/O thread.
//
// Thread-safe. The process-wide set is made at first use and lives as
// long as the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "corekit/tasks/bounded_chan.h"

namespace ntripcaster {

class FanoutSenders {
 public:
  // Tasks one sender holds at most.
  static constexpr size_t kQueueTasks = 1 << 16;

  // threads: the machine's cores when 0.
  explicit FanoutSenders(size_t threads = 0, size_t queueTasks = kQueueTasks);
  // Ends every sender once the tasks queued so far have run.
  ~FanoutSenders();
  FanoutSenders(const FanoutSenders&) = delete;
  FanoutSenders& operator=(const FanoutSenders&) = delete;

  // The sender a new shard takes: each in turn.
  size_t Pick();
  // Queues fn on the sender (any number, taken modulo the senders); false
  // when its queue is full, and fn does not run.
  bool Post(size_t sender, std::function<void()> fn);
  size_t Size() const { return senders.size(); }

  static FanoutSenders& Default();

 private:
  struct Sender {
    explicit Sender(size_t queueTasks) : tasks(queueTasks) {}
    tasks::BoundedChan<std::function<void()>> tasks;
    std::thread thread;
  };
  static void serve(Sender& s);

  std::vector<std::unique_ptr<Sender>> senders;
  std::atomic<size_t> next{0};
};

}  // namespace ntripcaster
