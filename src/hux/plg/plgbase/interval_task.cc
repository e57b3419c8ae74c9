#include "hux/plg/plgbase/interval_task.h"

#include <shared_mutex>

#include "corekit/immortal.h"
#include "hux/goutils/utils/time_wheel_default.h"

namespace plgbase {
namespace {

void DefaultScheduler(const std::string& name, corekit::Duration interval, std::function<bool()> fn) {
  utils::AddTaskFxiedInterval(name, interval, std::move(fn));
}

struct SchedulerSlot {
  std::shared_mutex mu;
  IntervalScheduler fn = DefaultScheduler;  // guarded by mu
};

SchedulerSlot& Scheduler() {
  static SchedulerSlot& slot = corekit::Immortal<SchedulerSlot>();
  return slot;
}

void Run(const TaskFunc& fn) {
  if (fn) fn();
}

}  // namespace

IntervalScheduler ConfigIntervalScheduler(IntervalScheduler fn) {
  if (!fn) fn = DefaultScheduler;
  std::unique_lock lock(Scheduler().mu);
  std::swap(fn, Scheduler().fn);
  return fn;
}

void IntervalTask::Config(int64_t seconds, const std::string& name, std::function<bool()> released, TaskFunc tick,
                          TaskFunc start, TaskFunc stop) {
  int64_t before;
  int64_t gen;
  {
    std::lock_guard lock(mu_);
    if (seconds == interval_) return;
    before = interval_;
    interval_ = seconds;
    gen = generation_->fetch_add(1) + 1;
  }
  if (before <= 0) Run(start);
  if (seconds <= 0) {
    Run(stop);
    return;
  }
  IntervalScheduler schedule;
  {
    std::shared_lock lock(Scheduler().mu);
    schedule = Scheduler().fn;
  }
  schedule(name, seconds * corekit::Second,
           [generation = generation_, gen, released = std::move(released), tick = std::move(tick),
            stop = std::move(stop)] {
             if (generation->load() != gen || (released && released())) {
               Run(stop);
               return false;
             }
             Run(tick);
             return true;
           });
}

int64_t IntervalTask::Interval() const {
  std::lock_guard lock(mu_);
  return interval_;
}

}  // namespace plgbase
