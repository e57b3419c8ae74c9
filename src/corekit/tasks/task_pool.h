// An elastic pool of worker threads over one bounded task queue: a fixed
// core of workers, one more worker whenever a task is posted while every
// worker is busy (up to WorkMax), and the workers above the core that were
// not needed through a whole WorkIdle released together at its end.
//
// Thread-safe. WorkMin, WorkMax and WorkIdle are set by the owner after
// creation and before RunMinWorkers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "corekit/args.h"
#include "corekit/tasks/bounded_chan.h"
#include "corekit/tasks/idle_low_water.h"

namespace tasks {

class TaskPool;

// One worker thread of a pool.
class TaskWorker {
 public:
  TaskWorker(TaskPool* owner, int8_t fixed) : Owner(owner), Fixed(fixed) {}
  // Starts the worker's thread.
  void Run();

  std::atomic<uint64_t> ThreadID{0};  // set when the thread starts
  TaskPool* const Owner;
  const int8_t Fixed;  // 1 for a core worker

 private:
  friend class TaskPool;
  std::thread thread_;  // guarded by the owner's workers_mu_
};

// A task procedure: (the worker running it, the task's arguments).
using RunableProc = std::function<void(TaskWorker& worker, const corekit::Args& args)>;

class TaskPool {
 public:
  // size <= 0 means 1024; the queue holds 4 x size items.
  explicit TaskPool(int64_t size);
  // Closes the pool.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Starts core workers for every count from the running number up to and
  // including WorkMin (WorkMin + 1 on an empty pool); none once closed.
  void RunMinWorkers();
  // Queues the task, waiting at most 1 s for room; false when the pool is
  // closed or the queue stayed full (the task is dropped).
  template <class... T>
  bool PostTask(RunableProc proc, T&&... args) {
    return postItem(std::move(proc), corekit::MakeArgs(std::forward<T>(args)...), corekit::Second);
  }
  // As PostTask, but false at once when the queue is full.
  template <class... T>
  bool TryPostTask(RunableProc proc, T&&... args) {
    return postItem(std::move(proc), corekit::MakeArgs(std::forward<T>(args)...), 0);
  }
  // Refuses further posts, drops what is queued, ends every worker and
  // returns when the last worker thread has ended. Not from a worker.
  void Close();

  int64_t GetTaskNum() const { return static_cast<int64_t>(taskChan.Size()); }
  int32_t WorkNum() const { return workN.load(); }
  bool IsTerminated() const { return Terminated.load() == 1; }
  // "busy/n/min/max:%d/%d/%d/%d, chan:%d/%d, terminated:%d"
  std::string Status() const;

  std::atomic<int64_t> TaskPush{0};  // items queued, release markers included
  std::atomic<int64_t> TaskPop{0};   // items taken, markers included
  std::atomic<int32_t> WorkMin{8};
  std::atomic<int32_t> WorkMax{1024};
  // The period after which the workers above WorkMin that stood idle all
  // through it leave; 0 or less: they stay.
  std::atomic<corekit::Duration> WorkIdle{kDefaultWorkIdle};
  std::atomic<int32_t> BusyCnt{0};  // workers inside a task
  std::atomic<int32_t> Terminated{0};

 private:
  friend class TaskWorker;
  // An empty proc is a release marker: the worker taking it ends.
  struct Item {
    RunableProc proc;
    corekit::Args args;
  };

  bool postItem(RunableProc proc, corekit::Args args, corekit::Duration wait);
  void innerRunWorker(int8_t fixed);
  void workerBody(TaskWorker& w);
  // Runs one item; false for a release marker.
  bool innerCall(TaskWorker& w, Item& item);
  void checkRelease();
  // The worker's own thread, at its end: out of the list and detached, so
  // nothing holds a finished thread (Close joins those still listed).
  void leave(TaskWorker& w);

  const int64_t maxCache;
  std::atomic<int32_t> workN{0};  // workers counted, started or starting
  // Elastic workers wake once a check tick to look at the idle period,
  // as does every post.
  const corekit::Duration check_tick = corekit::Second;
  IdleLowWater idle_;
  BoundedChan<Item> taskChan;
  std::mutex workers_mu_;
  std::list<std::unique_ptr<TaskWorker>> workers_;  // guarded by workers_mu_
};

std::shared_ptr<TaskPool> NewTaskPool(int64_t size);

}  // namespace tasks
