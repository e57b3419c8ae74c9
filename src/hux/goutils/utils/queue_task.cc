#include "hux/goutils/utils/queue_task.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "corekit/format.h"
#include "hux/goutils/utils/json_builder.h"
#include "hux/goutils/utils/panic_handler.h"

namespace utils {
namespace {

// Idle pauses add up to this before a surplus worker leaves.
constexpr corekit::Duration kLeaveAfterIdle = corekit::Second;
// A configured pause of 0 would make idle workers spin.
constexpr corekit::Duration kMinPause = corekit::Millisecond;

}  // namespace

std::shared_ptr<QueueTask> NewQueueTaskFunc() { return std::make_shared<QueueTask>(); }

QueueTask::~QueueTask() { Stop(); }

QueueTask& QueueTask::ConfigTaskCallBackFunc(TaskCallBack cb) {
  ontaskcb = std::move(cb);
  return *this;
}

QueueTask& QueueTask::ConfigWorkCallBackCallBackFunc(WorkTaskCallBack cb) {
  on_work_task_cb = std::move(cb);
  return *this;
}

QueueTask& QueueTask::ConfigIdleCallBackFunc(IdleCallBack cb) {
  on_idle_cb = std::move(cb);
  return *this;
}

QueueTask& QueueTask::ConfigIntervalCallBack(corekit::Duration pause, IntervalCallBack cb) {
  ConfigIdleSleepTime(pause);
  onIntervalCb = std::move(cb);
  return *this;
}

QueueTask& QueueTask::ConfigIdleSleepTime(corekit::Duration d) {
  interval_idle_sleep = interval_idle_sleep.load() != 0 ? d : 100 * corekit::Millisecond;
  return *this;
}

QueueTask& QueueTask::ConfigMaxQueueSize(int64_t n) {
  max_queue_size = n;
  return *this;
}

QueueTask& QueueTask::ConfigWorkNum(int32_t min, int32_t max) {
  min_work_cnt = min;
  max_work_cnt = max;
  return *this;
}

QueueTask& QueueTask::ConfigMaxNum(int32_t max) {
  max_work_cnt = max;
  return *this;
}

void QueueTask::ConfigMonitor(std::shared_ptr<MonitorSpeedNTimeRec> pop, std::shared_ptr<MonitorSpeedNTimeRec> push) {
  monitor_pop = std::move(pop);
  monitor_push = std::move(push);
}

QueueTask& QueueTask::Start() {
  isTerminated = false;
  if (!ontaskcb && !onIntervalCb && !on_work_task_cb) std::fputs("[QueueTask.Start()]回调事件没有赋值！", stderr);
  if (min_work_cnt.load() <= 0) min_work_cnt = 1;
  if (max_work_cnt.load() <= 0) max_work_cnt = 1;
  while (worker_num.load() < min_work_cnt.load()) {
    if (!checkGrowWork()) break;
  }
  return *this;
}

void QueueTask::Stop() {
  std::unique_lock lock(mu_);
  isTerminated = true;
  wake_.notify_all();
  wake_.wait(lock, [&] { return closeWg == 0; });
}

bool QueueTask::checkGrowWork() {
  if (worker_num.fetch_add(1) + 1 > max_work_cnt.load()) {
    worker_num.fetch_sub(1);
    return false;
  }
  {
    std::lock_guard lock(mu_);
    ++closeWg;
  }
  StartFunc2([this] { doWorker(); });
  return true;
}

void QueueTask::countOut() {
  std::lock_guard lock(mu_);
  if (--closeWg == 0) wake_.notify_all();
}

corekit::Error QueueTask::Push(corekit::Args args) {
  if (isTerminated.load()) return corekit::NewError("任务已经请求停止！");
  const int64_t max = max_queue_size.load();
  if (queued_.fetch_add(1) >= max) {
    queued_.fetch_sub(1);
    push_fail_cnt.fetch_add(1);
    return corekit::Errorf("队列超过堆积数量[%d]！", max);
  }
  dataQueue.Push(std::move(args));
  if (monitor_push) monitor_push->Delta(1);
  const int32_t grow = grow_worker_if_task_num.load();
  if (grow > 0 && Count() > grow) checkGrowWork();
  if (sleepers_.load() > 0) {
    // Taken after the item is queued: a worker between its last look and
    // its pause either saw the item or is waiting and gets the wake-up.
    std::lock_guard lock(mu_);
    wake_.notify_one();
  }
  return {};
}

void QueueTask::countTake() {
  queued_.fetch_sub(1);
  taken_.fetch_add(1);
  if (monitor_pop) monitor_pop->Delta(1);
}

std::optional<corekit::Args> QueueTask::take() {
  auto [ok, value] = dataQueue.Pop();
  if (!ok) return std::nullopt;
  countTake();
  return std::any_cast<corekit::Args>(std::move(value));
}

std::optional<corekit::Args> QueueTask::PopTaskArg() { return take(); }

int64_t QueueTask::PopTaskArgMaxFunc(int64_t n, const std::function<bool(corekit::Args args)>& fn) {
  return dataQueue.PopTaskArgMaxFunc(n, [&](std::any value) {
    countTake();
    return fn(std::any_cast<corekit::Args>(std::move(value)));
  });
}

bool QueueTask::idle(WorkerRec& rec) {
  int32_t n = worker_num.load();
  if (rec.idletime > kLeaveAfterIdle) {
    while (n > min_work_cnt.load()) {
      if (worker_num.compare_exchange_weak(n, n - 1)) return false;
    }
  }
  if (on_idle_cb) on_idle_cb(rec);
  // The pause taken, also what the idle time counts: with a configured 0
  // nothing would add up and surplus workers would never leave.
  const corekit::Duration pause = std::max(interval_idle_sleep.load(), kMinPause);
  // Task workers wake for a new item; the interval form keeps its pace.
  const bool takesItems = !onIntervalCb && (on_work_task_cb || ontaskcb);
  sleepers_.fetch_add(1);
  {
    std::unique_lock lock(mu_);
    wake_.wait_for(lock, std::chrono::nanoseconds(pause),
                   [&] { return isTerminated.load() || (takesItems && Count() > 0); });
  }
  sleepers_.fetch_sub(1);
  rec.idletime += pause;
  return true;
}

void QueueTask::doWorker() {
  WorkerRec rec;
  rec.owner = this;
  rec.state = 1;
  bool counted = true;  // in worker_num
  while (!isTerminated.load()) {
    if (onIntervalCb) {
      // Items left: the next cycle at once, as long as the callback takes
      // some (one that takes none would make the worker spin).
      const int64_t before = taken_.load();
      onIntervalCb();
      if (Count() > 0 && taken_.load() != before) continue;
    } else if (on_work_task_cb || ontaskcb) {
      if (std::optional<corekit::Args> args = take()) {
        rec.idletime = 0;
        if (on_work_task_cb) {
          on_work_task_cb(rec, *args);
        } else {
          ontaskcb(*args);
        }
        continue;
      }
    }
    if (!idle(rec)) {
      counted = false;
      break;
    }
  }
  rec.state = 0;
  if (on_idle_cb) on_idle_cb(rec);
  if (counted) worker_num.fetch_sub(1);
  countOut();
}

std::string QueueTask::StatusString() const {
  std::string out = corekit::Sprintf("max_size:%d,remain:%d,worknum:%d/%d", max_queue_size.load(), Count(),
                                     worker_num.load(), max_work_cnt.load());
  if (push_fail_cnt.load() > 0) out += corekit::Sprintf(",push_fail:%d", push_fail_cnt.load());
  if (monitor_pop) out += "pop:" + monitor_pop->Info();
  if (monitor_push) out += "push:" + monitor_push->Info();
  return out;
}

std::string QueueTask::String() const {
  JSONBuilder b = NewJSONBuilder();
  b.ObjectBegin();
  b.AddValues(corekit::MakeArgs("max_size", max_queue_size.load(), "remain", Count(), "worknum", worker_num.load()));
  const auto member = [&b](std::string_view key, const std::any& value) {
    b.Spliter();
    b.Add(key, value);
  };
  if (push_fail_cnt.load() > 0) member("push_fail_cnt", push_fail_cnt.load());
  if (monitor_pop) member("pop", monitor_pop->Info());
  if (monitor_push) member("push", monitor_push->Info());
  b.ObjectEnd();
  return b.String();
}

}  // namespace utils
