#include "hux/goutils/utils/interval_timer.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/time_wheel_default.h"

namespace utils {

Timer::Timer() : object_dna(NewObjectDNA()) {}

std::shared_ptr<Timer> NewTimer() { return std::make_shared<Timer>(); }

corekit::Duration Timer::GetInterval() const {
  std::lock_guard lock(mu_);
  return interval;
}

corekit::Time Timer::LastExecT() const {
  std::lock_guard lock(mu_);
  return lastExecT;
}

std::any Timer::trigID() const {
  std::lock_guard lock(mu_);
  return TrigID;
}

bool Timer::ConfigInterval(corekit::Duration d, int type) {
  if (d <= 0) {
    intervalDNA.fetch_add(1);
    return true;
  }
  int32_t generation;
  {
    std::lock_guard lock(mu_);
    if (d == interval && type == intervaltype) return false;
    interval = d;
    intervaltype = type;
    generation = intervalDNA.fetch_add(1) + 1;
    if (!TrigID.has_value()) TrigID = corekit::Sprintf("timer_%d", object_dna);
  }
  restart(generation, d, type);
  return true;
}

void Timer::Close() { intervalDNA.fetch_add(1); }

void Timer::restart(int32_t generation, corekit::Duration d, int type) {
  std::weak_ptr<Timer> weak = weak_from_this();
  auto task = [weak, generation] {
    auto self = weak.lock();
    return self && self->run(generation);
  };
  const std::any id = trigID();
  const std::shared_ptr<TimeWheel> wheel = wheel_ ? wheel_ : DefaultTimeWheel();
  if (type == 1) {
    wheel->AddTaskFixedInterval(id, d, task);
  } else {
    wheel->AddTaskInterval(id, task, d, corekit::Now().Add(SkipFirstTime.load() == 1 ? d : corekit::Second));
  }
}

bool Timer::run(int32_t generation) {
  if (intervalDNA.load() != generation) return false;  // retired: the wheel task ends
  if (OnTimer) OnTimer(Tag);
  std::lock_guard lock(mu_);
  lastExecT = corekit::Now();
  return true;
}

std::string Timer::TaskStatusInfo() const {
  // The default wheel runs the timer on the core keyed task groups.
  std::string text = grouptask::DefaultGroupTask()->GroupStatus(trigID());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace utils
