// Test helper: interval tasks of the handles ticked by hand instead of by
// the timing wheel, for the life of the object.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "hux/plg/plgbase/interval_task.h"

namespace plgbase::testing {

class ManualIntervals {
 public:
  struct Task {
    std::string name;
    corekit::Duration interval;
    std::function<bool()> fn;
    bool ended = false;
  };

  ManualIntervals() {
    old_ = ConfigIntervalScheduler([this](const std::string& name, corekit::Duration interval,
                                          std::function<bool()> fn) {
      std::lock_guard lock(mu_);
      tasks_.push_back(Task{name, interval, std::move(fn)});
    });
  }
  ~ManualIntervals() { ConfigIntervalScheduler(old_); }

  // One tick of every task still running; returns how many ran.
  int TickAll() {
    std::vector<Task*> live;
    {
      std::lock_guard lock(mu_);
      for (auto& t : tasks_) {
        if (!t.ended) live.push_back(&t);
      }
    }
    for (Task* t : live) t->ended = !t->fn();
    return static_cast<int>(live.size());
  }
  std::vector<Task> Tasks() {
    std::lock_guard lock(mu_);
    return {tasks_.begin(), tasks_.end()};
  }

 private:
  std::mutex mu_;
  std::list<Task> tasks_;  // guarded by mu_; a list, so ticks may add tasks
  IntervalScheduler old_;
};

}  // namespace plgbase::testing
