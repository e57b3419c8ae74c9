// HandlerPool: the bounded pool of threads that run HTTP handlers, which
// may block (databases, outbound HTTP, plugin calls) and so never run on
// the network I/O threads. Threads are started as tasks arrive, up to a
// maximum, and leave after an idle spell; a post beyond the queue limit is
// refused at once so the I/O side can answer 503 instead of waiting.
// A thread out of work first watches for a task for a moment (at most two
// at a time) before it sleeps, and a post hands its task to a watching
// thread before a sleeping one: under a steady flow of requests a task
// then starts without a wake-up, which on a virtual machine often costs
// an interrupt to another core. Among sleepers the latest idle is woken,
// so the others can reach their idle time and leave.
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
  // An idle thread, on its own stack while it waits for a task.
  struct Idler {
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<bool> handed{false};  // set under mu; watched without it
    std::function<void()> task;       // written before handed; empty: leave
  };

  // A thread's life: task first, then every task it is given.
  void work(std::function<void()> task);
  // The next task once one is done: a queued one, or one handed over
  // while idle; empty once it has been idle too long or the pool closed.
  std::function<void()> next();
  // REQUIRES: w was taken off its list under mu_, and mu_ is not held.
  static void hand(Idler& w, std::function<void()> task);
  void joinFinished();  // REQUIRES: mu_ not held

  const int max_threads_;
  const size_t max_queued_;
  const std::chrono::milliseconds idle_;

  mutable std::mutex mu_;
  std::condition_variable left_;                       // a thread has left
  std::deque<std::function<void()>> queue_;            // guarded by mu_: no thread was free for these
  // Guarded by mu_; the latest idle last.
  std::vector<Idler*> watchers_;
  std::vector<Idler*> sleepers_;
  std::map<std::thread::id, std::thread> threads_;     // guarded by mu_
  std::vector<std::thread> finished_;                  // guarded by mu_: left, not yet joined
  bool closed_ = false;                                // guarded by mu_
  std::atomic<bool> has_finished_{false};  // finished_ is not empty
};

// The pool of every server that names none: 256 threads, 1024 queued,
// 30 s idle.
HandlerPool& DefaultHandlerPool();

}  // namespace httpserver
