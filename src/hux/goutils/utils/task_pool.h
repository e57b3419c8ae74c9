// TaskPool: an elastic pool of worker threads over one bounded task queue.
//
// A floor of fixed workers (RunMinWorkers) takes tasks for good; a post that
// finds every worker busy adds a non-fixed worker, up to WorkMax; the
// workers above WorkMin that were not needed through a whole WorkIdle get
// one release marker each at its end (looked at once a second and at every
// post), and the workers that take them leave. Tasks run in parallel in no
// guaranteed order. Worker threads run under the toolkit's catcher: a
// failing task ends its worker, and a later post starts another.
//
// Thread-safe. The pool lives while any of its workers runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/args.h"
#include "corekit/tasks/idle_low_water.h"

namespace utils {

class TaskPool;

// The worker running a task.
struct TaskWorker {
  uint64_t GoID = 0;  // its thread's id, once running
  std::shared_ptr<TaskPool> Owner;
  bool Fixed = false;  // fixed workers take no part in shedding

  // Starts the worker's thread.
  void Run();
};

using RunableProc = std::function<void(TaskWorker& worker, const corekit::Args& args)>;

class TaskPool : public std::enable_shared_from_this<TaskPool> {
 public:
  explicit TaskPool(int64_t size);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Starts fixed workers for every count from WorkNum() up to and including
  // WorkMin: WorkMin - WorkNum() + 1 of them.
  void RunMinWorkers();
  // false once closed; else queues the task, waiting while the queue is
  // full, and adds a worker when every worker is busy.
  bool PostTask(RunableProc proc, corekit::Args args);
  // Terminates the pool for good: queued tasks are dropped, every worker
  // leaves; returns when they have. REQUIRES: not called from a task of
  // this pool.
  void Close();

  int64_t GetTaskNum() const;
  int32_t WorkNum() const { return workN.load(); }
  bool IsTerminated() const { return Terminated.load() == 1; }
  // "busy/n/min/max:%d/%d/%d/%d, chan:%d/%d, terminated:%d"
  std::string Status() const;

  std::atomic<int64_t> TaskPush{0};  // items queued (tasks and release markers)
  std::atomic<int64_t> TaskPop{0};   // items taken
  std::atomic<int32_t> WorkMin{8};
  std::atomic<int32_t> WorkMax{1024};
  // 0 or less: workers above WorkMin stay.
  std::atomic<corekit::Duration> WorkIdle{tasks::kDefaultWorkIdle};
  std::atomic<int32_t> BusyCnt{0};  // workers inside a task
  std::atomic<int32_t> Terminated{0};

 private:
  friend struct TaskWorker;
  // A task, or the release marker (no procedure).
  struct Item {
    RunableProc proc;
    corekit::Args args;
  };
  enum class Take { kItem, kTick, kLeave };

  void checkRunWorker();
  bool tryAddWorker();
  void decWorker();
  void releaseWorkers(int32_t n);
  void startWorker(bool fixed);
  // Runs the worker's loop until it takes a release marker or the pool is
  // closed with nothing queued.
  void workerLoop(TaskWorker& worker);
  Take nextItem(bool fixed, Item* item);
  void checkRelease();
  void innerCall(TaskWorker& worker, Item& item);

  const int64_t maxCache;
  const size_t capacity_;  // 4 * maxCache
  std::atomic<int32_t> workN{0};
  std::atomic<int32_t> closeW{0};

  mutable std::mutex mu_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::condition_variable allLeft_;
  std::deque<Item> taskChan;                                // guarded by mu_
  std::chrono::steady_clock::time_point nextTick_;          // guarded by mu_: the shared 1 s tick
  tasks::IdleLowWater idle_;
};

// size <= 0 becomes 1024. No worker is started.
std::shared_ptr<TaskPool> NewTaskPool(int64_t size);

}  // namespace utils
