// The interval task of the exchange and status-output handles: a change of
// the interval raises a generation; a positive interval starts a
// fixed-interval task on the default timing wheel that calls tick until
// the generation moves on or its handle is released, and then calls stop
// once and ends. Thread-safe; the callbacks run on the wheel's executor.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/duration.h"

namespace plgbase {

using TaskFunc = std::function<void()>;

// Adds a repeating task that runs fn every interval until fn returns false.
using IntervalScheduler = std::function<void(const std::string& name, corekit::Duration interval,
                                             std::function<bool()> fn)>;
// Replaces the scheduler (tests drive ticks by hand); returns the one
// replaced. An empty fn restores the default timing wheel.
IntervalScheduler ConfigIntervalScheduler(IntervalScheduler fn);

class IntervalTask {
 public:
  // seconds equal to the current interval: nothing. Otherwise the
  // generation moves on, start runs when no interval was set, and a
  // positive value starts a task named name (released() ends it), while 0
  // or less runs stop at once. Any callback may be empty.
  void Config(int64_t seconds, const std::string& name, std::function<bool()> released, TaskFunc tick,
              TaskFunc start, TaskFunc stop);
  int64_t Interval() const;

 private:
  mutable std::mutex mu_;
  int64_t interval_ = 0;  // guarded by mu_
  std::shared_ptr<std::atomic<int64_t>> generation_ = std::make_shared<std::atomic<int64_t>>(0);
};

}  // namespace plgbase
