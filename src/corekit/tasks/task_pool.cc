#include "corekit/tasks/task_pool.h"

#include <algorithm>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/thread_id.h"

namespace tasks {
void TaskWorker::Run() {
  thread_ = std::thread([this] { Owner->workerBody(*this); });
}

TaskPool::TaskPool(int64_t size) : maxCache(size <= 0 ? 1024 : size), taskChan(4 * maxCache) {}

TaskPool::~TaskPool() { Close(); }

std::shared_ptr<TaskPool> NewTaskPool(int64_t size) { return std::make_shared<TaskPool>(size); }

void TaskPool::RunMinWorkers() {
  for (int32_t n = workN.load(); n <= WorkMin.load() && !IsTerminated(); ++n) innerRunWorker(1);
}

bool TaskPool::postItem(RunableProc proc, corekit::Args args, corekit::Duration wait) {
  if (IsTerminated()) return false;
  const int32_t n = workN.load();
  if (n < WorkMax.load() && n == BusyCnt.load()) innerRunWorker(0);
  checkRelease();
  Item item{std::move(proc), std::move(args)};
  if (!(wait > 0 ? taskChan.Push(std::move(item), wait) : taskChan.TryPush(std::move(item)))) return false;
  TaskPush.fetch_add(1);
  return true;
}

void TaskPool::Close() {
  Terminated.store(1);
  // Closing the queue is the release marker of every worker at once; they
  // drop what is left and end.
  taskChan.Close();
  std::list<std::unique_ptr<TaskWorker>> all;
  {
    std::lock_guard lk(workers_mu_);
    all.swap(workers_);
  }
  for (auto& w : all) {
    if (w->thread_.joinable()) w->thread_.join();
  }
}

void TaskPool::innerRunWorker(int8_t fixed) {
  if (IsTerminated()) return;
  // Counted before the thread starts, so that a burst of posts cannot push
  // the number of workers past WorkMax.
  if (workN.fetch_add(1) + 1 > WorkMax.load()) {
    workN.fetch_sub(1);
    return;
  }
  std::lock_guard lk(workers_mu_);
  workers_.push_back(std::make_unique<TaskWorker>(this, fixed));
  workers_.back()->Run();
}

void TaskPool::leave(TaskWorker& w) {
  std::lock_guard lk(workers_mu_);
  auto it = std::find_if(workers_.begin(), workers_.end(), [&](const auto& p) { return p.get() == &w; });
  if (it == workers_.end()) return;  // Close took it and joins it
  (*it)->thread_.detach();
  workers_.erase(it);
}

void TaskPool::workerBody(TaskWorker& w) {
  w.ThreadID.store(corekit::GetCurrentThreadID());
  corekit::DeferCatchPanic([&] {
    for (;;) {
      Item item;
      PopStatus st = w.Fixed == 1 ? taskChan.PopWait(item) : taskChan.Pop(item, check_tick);
      if (st == PopStatus::kClosed) return;
      if (st == PopStatus::kTimeout) {
        checkRelease();
        continue;
      }
      TaskPop.fetch_add(1);
      if (!innerCall(w, item)) return;
    }
  });
  workN.fetch_sub(1);
  leave(w);  // w is gone: nothing of the pool is touched after this
}

bool TaskPool::innerCall(TaskWorker& w, Item& item) {
  if (!item.proc) return false;
  if (IsTerminated()) return true;
  idle_.Note(workN.load() - (BusyCnt.fetch_add(1) + 1));
  struct Done {
    std::atomic<int32_t>& busy;
    ~Done() { busy.fetch_sub(1); }
  } done{BusyCnt};
  item.proc(w, item.args);
  return true;
}

void TaskPool::checkRelease() {
  const int32_t n = workN.load();
  const int32_t low = idle_.EndPeriod(corekit::SteadyNanos(), WorkIdle.load(), n - BusyCnt.load());
  for (int32_t i = std::min(low, n - WorkMin.load()); i > 0; --i) {
    // A full queue means the workers are not idle after all.
    if (!taskChan.TryPush(Item{})) break;
    TaskPush.fetch_add(1);
  }
}

std::string TaskPool::Status() const {
  return corekit::Sprintf("busy/n/min/max:%d/%d/%d/%d, chan:%d/%d, terminated:%d", BusyCnt.load(),
                          workN.load(), WorkMin.load(), WorkMax.load(), taskChan.Size(),
                          taskChan.Capacity(), Terminated.load());
}

}  // namespace tasks
