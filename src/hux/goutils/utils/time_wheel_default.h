// The process-wide timing wheel (100 ms tick) and the free functions that
// add to it. It is made and started by its first user and never stopped;
// its due tasks run on the core keyed task groups
// (grouptask::DefaultGroupTask) keyed by task id, so the runs of one id
// never overlap and keep their order. Thread-safe.
#pragma once

#include <any>
#include <functional>
#include <memory>

#include "corekit/time.h"
#include "hux/goutils/utils/time_wheel.h"

namespace utils {

std::shared_ptr<TimeWheel> DefaultTimeWheel();

// Posts the task's DoTask to the core default task groups under the task's
// id. A refused post is written to standard error and the run is lost (a
// repeating task is already re-armed).
void Func_ExecTask_GroupSync(const TWTaskRecPtr& task);

// The wheel's methods of the same kind; each returns true whatever the
// wheel did.
bool AddTaskInterval(std::any id, std::function<bool()> fn, corekit::Duration interval, const corekit::Time& start);
bool AddTaskAfterInterval(std::any id, corekit::Duration delay, corekit::Duration interval, std::function<bool()> fn);
bool AddTaskFxiedInterval(std::any id, corekit::Duration interval, std::function<bool()> fn);
// One-shot at now + delay (a delay of 0 runs at the next tick).
void AfterExecute(std::any id, corekit::Duration delay, std::function<void()> fn);

}  // namespace utils
