// HandlerPool: the bounded pool of threads that run HTTP handlers, which
// may block (databases, outbound HTTP, plugin calls) and so never run on
// the network I/O threads. Threads are started as tasks arrive, up to a
// maximum, and leave after an idle spell; a post beyond the queue limit is
// refused at once so the I/O side can answer 503 instead of waiting. A
// thread that runs out of work watches the queue for a moment before it
// sleeps (at most two at a time): under a steady flow of requests a task
// then starts without waking a sleeping thread, a wake-up that on a
// virtual machine often costs an interrupt to another core.
// Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httpserver {

class HandlerPool {
 public:
  HandlerPool(int maxThreads, size_t maxQueued, std::chrono::milliseconds idle);
  ~HandlerPool();
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // false when closed or when maxQueued tasks are waiting already.
  bool TryPost(std::function<void()> task);
  // Drops queued tasks, lets running ones finish and joins every thread.
  // REQUIRES: not called from a task of this pool.
  void Close();

  int Threads() const;
  // "threads:%d/%d, idle:%d, queued:%d/%d"
  std::string Status() const;

 private:
  void work();
  // REQUIRES: lk holds mu_, which is given up while the thread watches
  // the queue and taken again before it returns.
  void watchQueue(std::unique_lock<std::mutex>& lk);
  void joinFinished();  // REQUIRES: mu_ not held

  const int max_threads_;
  const size_t max_queued_;
  const std::chrono::milliseconds idle_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;            // guarded by mu_
  std::map<std::thread::id, std::thread> threads_;     // guarded by mu_
  std::vector<std::thread> finished_;                  // guarded by mu_: left, not yet joined
  int idle_threads_ = 0;                               // guarded by mu_
  int starting_ = 0;                                   // guarded by mu_: started, not yet idle
  bool closed_ = false;                                // guarded by mu_
  // Written under mu_, read by watching threads without it.
  std::atomic<size_t> queued_{0};
  std::atomic<bool> closing_{false};
  std::atomic<bool> has_finished_{false};  // finished_ is not empty
  int watching_ = 0;  // guarded by mu_
};

// The pool of every server that names none: 256 threads, 1024 queued,
// 30 s idle.
HandlerPool& DefaultHandlerPool();

}  // namespace httpserver
