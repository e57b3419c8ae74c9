// HandlerPool: the bounded pool of threads that run HTTP handlers, which
// may block (databases, outbound HTTP, plugin calls) and so never run on
// the network I/O threads. Threads are started as tasks arrive, up to a
// maximum, and leave after an idle spell; a post beyond the queue limit is
// refused at once so the I/O side can answer 503 instead of waiting.
// Thread-safe.
#pragma once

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
  bool closed_ = false;                                // guarded by mu_
};

// The pool of every server that names none: 256 threads, 1024 queued,
// 30 s idle.
HandlerPool& DefaultHandlerPool();

}  // namespace httpserver
