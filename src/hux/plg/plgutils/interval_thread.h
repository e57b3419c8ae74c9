// IntervalThread: the interval timer of the utility plugins, on a thread
// of its own. It fires first one interval after it was (re)armed, then
// every interval; FireAfter adds one extra firing. The callback runs on
// the timer's thread, one firing at a time.
//
// Thread-safe. Close (also from the destructor) ends the firings and joins
// the thread; it waits for a firing in progress, so the callback must not
// call Close.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace plgutils {

class IntervalThread {
 public:
  explicit IntervalThread(std::chrono::milliseconds interval) : interval_(interval) {}
  ~IntervalThread() { Close(); }
  IntervalThread(const IntervalThread&) = delete;
  IntervalThread& operator=(const IntervalThread&) = delete;

  // Starts the thread once; later calls change nothing.
  void Start(std::function<void()> fire);
  // Above 0: a new interval, or the same one on a stopped timer, re-arms
  // one interval ahead; the interval in force changes nothing. 0 or less
  // stops the firings and keeps the interval.
  void ConfigInterval(double secs);
  std::chrono::milliseconds Interval() const;
  // One firing after delay, besides those of the interval.
  void FireAfter(std::chrono::milliseconds delay);
  void Close();

 private:
  void loop();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::function<void()> fire_;                // set before the thread starts
  std::chrono::milliseconds interval_;        // guarded by mu_
  bool firing_ = true;                        // guarded by mu_
  bool closed_ = false;                       // guarded by mu_
  uint64_t armGen_ = 0;                       // guarded by mu_: bumped to re-arm
  uint64_t onceGen_ = 0;                      // guarded by mu_: bumped by FireAfter
  std::optional<std::chrono::steady_clock::time_point> once_;  // guarded by mu_
  std::thread thread_;                        // started and joined under startMu_
  std::mutex startMu_;
};

}  // namespace plgutils
