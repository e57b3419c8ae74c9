// QueueTask: one bounded FIFO of argument lists served by a small set of
// worker threads. The owner gives it one kind of callback: a task callback
// (one call per queued list), a worker-task callback (the same, with the
// worker's record) or an interval callback (one call per cycle; it takes
// items itself with PopTaskArg / PopTaskArgMaxFunc, to send them in
// batches). Pushes that leave more than grow_worker_if_task_num items
// waiting add workers up to the maximum; surplus workers leave after more
// than 1 s of idle pauses (a pause of 0 counts as 1 ms).
//
// Thread-safe. Set the callbacks before Start. Hold it in a shared_ptr
// (NewQueueTaskFunc); Stop, and the destructor, must not be called from
// one of its callbacks.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/goutils/utils/sync_queue.h"

namespace utils {

class QueueTask;

// One worker's record, handed to the worker-task and idle callbacks; the
// worker's own thread only.
struct WorkerRec {
  QueueTask* owner = nullptr;
  corekit::Duration idletime = 0;  // idle pauses since the last item taken
  uint8_t state = 0;               // 1 while the worker runs
  std::any TagPtr;                 // the callbacks' own

  uint8_t State() const { return state; }
  corekit::Duration IdleTime() const { return idletime; }
  QueueTask* Owner() const { return owner; }
};

class QueueTask {
 public:
  using TaskCallBack = std::function<void(const corekit::Args& args)>;
  using WorkTaskCallBack = std::function<void(WorkerRec& worker, const corekit::Args& args)>;
  using IdleCallBack = std::function<void(WorkerRec& worker)>;
  using IntervalCallBack = std::function<void()>;

  QueueTask() = default;
  // Stops the workers.
  ~QueueTask();
  QueueTask(const QueueTask&) = delete;
  QueueTask& operator=(const QueueTask&) = delete;

  QueueTask& ConfigTaskCallBackFunc(TaskCallBack cb);
  QueueTask& ConfigWorkCallBackCallBackFunc(WorkTaskCallBack cb);
  QueueTask& ConfigIdleCallBackFunc(IdleCallBack cb);
  // The pause as ConfigIdleSleepTime sets it, and the interval callback.
  QueueTask& ConfigIntervalCallBack(corekit::Duration pause, IntervalCallBack cb);
  // Stores d, or 100 ms when the pause is 0 at the time of the call.
  QueueTask& ConfigIdleSleepTime(corekit::Duration d);
  QueueTask& ConfigMaxQueueSize(int64_t n);
  QueueTask& ConfigWorkNum(int32_t min, int32_t max);
  QueueTask& ConfigMaxNum(int32_t max);
  void ConfigMonitor(std::shared_ptr<MonitorSpeedNTimeRec> pop, std::shared_ptr<MonitorSpeedNTimeRec> push);

  // Starts workers up to the minimum (minimum and maximum at least 1).
  QueueTask& Start();
  // Returns once every worker has left; queued items stay.
  void Stop();

  // Errors: "任务已经请求停止！" after Stop; "队列超过堆积数量[%d]！" when full.
  corekit::Error Push(corekit::Args args);
  template <class... T>
  corekit::Error PushArgs(T&&... args) {
    return Push(corekit::MakeArgs(std::forward<T>(args)...));
  }
  std::optional<corekit::Args> PopTaskArg();
  // Takes up to n items one by one, handing each to take; stops early when
  // take returns false (that item counts). Returns the number taken.
  int64_t PopTaskArgMaxFunc(int64_t n, const std::function<bool(corekit::Args args)>& take);
  int64_t Count() const { return dataQueue.Count(); }

  // "max_size:%d,remain:%d,worknum:%d/%d", then ",push_fail:%d",
  // "pop:%s" and "push:%s" when there is something to show.
  std::string StatusString() const;
  std::string String() const;

  std::string Id;
  std::atomic<int32_t> worker_num{0};
  std::atomic<int32_t> min_work_cnt{0};
  std::atomic<int32_t> max_work_cnt{0};
  std::atomic<int32_t> push_fail_cnt{0};
  std::atomic<int32_t> grow_worker_if_task_num{1};
  std::atomic<bool> isTerminated{false};
  std::atomic<int64_t> max_queue_size{1024};
  std::atomic<corekit::Duration> interval_idle_sleep{100 * corekit::Millisecond};

 private:
  bool checkGrowWork();
  void doWorker();
  // A worker's idle step: false when it leaves as surplus.
  bool idle(WorkerRec& rec);
  std::optional<corekit::Args> take();
  void countTake();
  void countOut();

  TaskCallBack ontaskcb;
  WorkTaskCallBack on_work_task_cb;
  IdleCallBack on_idle_cb;
  IntervalCallBack onIntervalCb;
  std::shared_ptr<MonitorSpeedNTimeRec> monitor_pop;
  std::shared_ptr<MonitorSpeedNTimeRec> monitor_push;

  SyncQueue dataQueue;             // values are corekit::Args
  std::atomic<int64_t> queued_{0};  // items pushed or being pushed, not taken
  std::atomic<int64_t> taken_{0};

  std::mutex mu_;
  std::condition_variable wake_;  // an item for a pausing task worker, or Stop
  int32_t closeWg = 0;            // guarded by mu_: workers running
  std::atomic<int32_t> sleepers_{0};
};

std::shared_ptr<QueueTask> NewQueueTaskFunc();

}  // namespace utils
