/*
 * Sets up the shared wheel on first use and passes the free functions' arguments on to it. When a
 * task comes due, the wheel thread calls Func_ExecTask_GroupSync, which only posts the work, so
 * the task's own function does not run on that thread.
 */
#include "hux/goutils/utils/time_wheel_default.h"

#include <cstdio>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "corekit/immortal.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {

std::shared_ptr<TimeWheel> DefaultTimeWheel() {
  // The static is initialised once even when several threads arrive first together. Tasks added
  // before the new thread reaches its loop wait in the queue.
  static const std::shared_ptr<TimeWheel>& wheel = corekit::Immortal<std::shared_ptr<TimeWheel>>([] {
    auto tw = NewTWEx(100 * corekit::Millisecond, 1024);
    tw->ConfigExecTaskFunc(Func_ExecTask_GroupSync);
    StartFunc2([tw] { tw->Start(); });
    return tw;
  }());
  return wheel;
}

void Func_ExecTask_GroupSync(const TWTaskRecPtr& task) {
  corekit::Error err = grouptask::DefaultGroupTask()->PostTaskFunc(task->id, [task] { task->DoTask(); });
  if (!err) return;
  std::string text =
      corekit::Sprintf("[%s]投递异步任务到组[%v]出现异常:%s, 任务未被执行!\n", NowString(), task->id, err.Error());
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool AddTaskInterval(std::any id, std::function<bool()> fn, corekit::Duration interval, const corekit::Time& start) {
  // The handle is dropped, so a refused interval shows only on standard error.
  DefaultTimeWheel()->AddTaskInterval(std::move(id), std::move(fn), interval, start);
  return true;
}

bool AddTaskAfterInterval(std::any id, corekit::Duration delay, corekit::Duration interval, std::function<bool()> fn) {
  DefaultTimeWheel()->AddTaskAfterInterval(std::move(id), delay, interval, std::move(fn));
  return true;
}

bool AddTaskFxiedInterval(std::any id, corekit::Duration interval, std::function<bool()> fn) {
  DefaultTimeWheel()->AddTaskFixedInterval(std::move(id), interval, std::move(fn));
  return true;
}

void AfterExecute(std::any id, corekit::Duration delay, std::function<void()> fn) {
  DefaultTimeWheel()->AddTaskNextTime(std::move(id), std::move(fn), corekit::Now().Add(delay));
}

}  // namespace utils
