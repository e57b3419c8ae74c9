// Timer: a reconfigurable interval timer on the default timing wheel. The
// owner sets OnTimer (and Tag, SkipFirstTime, TrigID) and then changes the
// interval at any time; every effective change starts a new generation of
// the timer's wheel task, and the task of an older generation ends at its
// next run without calling anything. The callback runs on the core keyed
// task group of TrigID, one run at a time.
//
// Thread-safe. Set the callback fields before the first ConfigInterval.
// Hold it in a shared_ptr (NewTimer): a wheel task of a timer that is gone
// ends at its next run.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/time.h"
#include "hux/goutils/utils/time_wheel.h"

namespace utils {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  corekit::Duration GetInterval() const;
  // type 1: on calendar boundaries of the interval; else a plain interval,
  // first 1 s after the change (one interval after with SkipFirstTime 1).
  // An interval <= 0 stops the timer (true). Otherwise true when interval
  // or type changed and the timer restarted, false when both are as before.
  bool ConfigInterval(corekit::Duration interval, int type);
  // Stops the timer.
  void Close();
  // The one-line status of the task group the timer's runs go to, "NULL"
  // when it has none.
  std::string TaskStatusInfo() const;
  corekit::Time LastExecT() const;

  // Tests: the wheel to run on instead of the default one. REQUIRES: before
  // the first ConfigInterval.
  void ConfigTimeWheel(std::shared_ptr<TimeWheel> wheel) { wheel_ = std::move(wheel); }

  const uint32_t object_dna;
  std::atomic<int8_t> SkipFirstTime{0};
  std::string Name;
  std::any Tag;
  std::function<void(const std::any& tag)> OnTimer;
  // The wheel task's id; "timer_<object_dna>" when unset at the first start.
  std::any TrigID;

 private:
  void restart(int32_t generation, corekit::Duration interval, int type);
  bool run(int32_t generation);
  std::any trigID() const;

  std::atomic<int32_t> intervalDNA{0};
  mutable std::mutex mu_;
  int intervaltype = 0;             // guarded by mu_
  corekit::Duration interval = 0;   // guarded by mu_
  corekit::Time lastExecT;          // guarded by mu_
  std::shared_ptr<TimeWheel> wheel_;  // null: the default wheel
};

std::shared_ptr<Timer> NewTimer();

}  // namespace utils
