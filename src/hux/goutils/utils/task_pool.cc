#include "hux/goutils/utils/task_pool.h"

#include <algorithm>
#include <utility>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/thread_id.h"
#include "hux/goutils/utils/panic_handler.h"

namespace utils {

using namespace std::chrono_literals;

void TaskWorker::Run() {
  StartFunc2([w = *this]() mutable {
    std::shared_ptr<TaskPool> pool = w.Owner;
    if (!pool->tryAddWorker()) return;
    // Also on the way out of a failing task.
    struct Leave {
      TaskPool* pool;
      ~Leave() { pool->decWorker(); }
    } leave{pool.get()};
    w.GoID = corekit::GetCurrentThreadID();
    pool->workerLoop(w);
  });
}

TaskPool::TaskPool(int64_t size)
    : maxCache(size <= 0 ? 1024 : size),
      capacity_(static_cast<size_t>(maxCache) * 4),
      nextTick_(std::chrono::steady_clock::now() + 1s) {}

std::shared_ptr<TaskPool> NewTaskPool(int64_t size) { return std::make_shared<TaskPool>(size); }

void TaskPool::startWorker(bool fixed) {
  TaskWorker w;
  w.Owner = shared_from_this();
  w.Fixed = fixed;
  w.Run();
}

void TaskPool::RunMinWorkers() {
  for (int32_t i = workN.load(); i <= WorkMin.load() && !IsTerminated(); i++) startWorker(true);
}

bool TaskPool::tryAddWorker() {
  std::lock_guard lock(mu_);
  // A worker started while Close runs does not join a closed pool.
  if (IsTerminated()) return false;
  if (workN.fetch_add(1) + 1 > WorkMax.load()) {
    workN.fetch_sub(1);
    return false;
  }
  closeW.fetch_add(1);
  return true;
}

void TaskPool::decWorker() {
  std::lock_guard lock(mu_);
  workN.fetch_sub(1);
  closeW.fetch_sub(1);
  allLeft_.notify_all();
}

void TaskPool::checkRunWorker() {
  int32_t n = workN.load();
  if (n < WorkMax.load() && n == BusyCnt.load() && !IsTerminated()) startWorker(false);
}

bool TaskPool::PostTask(RunableProc proc, corekit::Args args) {
  if (IsTerminated()) return false;
  checkRunWorker();
  checkRelease();
  std::unique_lock lock(mu_);
  notFull_.wait(lock, [&] { return taskChan.size() < capacity_ || IsTerminated(); });
  if (IsTerminated()) return false;
  taskChan.push_back(Item{std::move(proc), std::move(args)});
  TaskPush.fetch_add(1);
  notEmpty_.notify_one();
  return true;
}

void TaskPool::releaseWorkers(int32_t n) {
  std::lock_guard lock(mu_);
  // Shedding is only worth it while the queue has room; a full queue means
  // busy workers anyway.
  for (; n > 0 && taskChan.size() < capacity_; --n) {
    taskChan.push_back(Item{});
    TaskPush.fetch_add(1);
    notEmpty_.notify_one();
  }
}

void TaskPool::checkRelease() {
  const int32_t n = workN.load();
  const int32_t low = idle_.EndPeriod(corekit::SteadyNanos(), WorkIdle.load(), n - BusyCnt.load());
  releaseWorkers(std::min(low, n - WorkMin.load()));
}

TaskPool::Take TaskPool::nextItem(bool fixed, Item* item) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!taskChan.empty()) {
      *item = std::move(taskChan.front());
      taskChan.pop_front();
      TaskPop.fetch_add(1);
      notFull_.notify_one();
      return Take::kItem;
    }
    if (IsTerminated()) return Take::kLeave;
    if (fixed) {
      notEmpty_.wait(lock);  // Close wakes every waiter
      continue;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= nextTick_) {
      // This worker receives the tick; ticks nobody waited for are dropped.
      while (nextTick_ <= now) nextTick_ += 1s;
      return Take::kTick;
    }
    notEmpty_.wait_until(lock, nextTick_);
  }
}

void TaskPool::innerCall(TaskWorker& worker, Item& item) {
  idle_.Note(workN.load() - (BusyCnt.fetch_add(1) + 1));
  struct Done {
    std::atomic<int32_t>& busy;
    ~Done() { busy.fetch_sub(1); }
  } done{BusyCnt};
  item.proc(worker, item.args);
}

void TaskPool::workerLoop(TaskWorker& worker) {
  Item item;
  for (;;) {
    switch (nextItem(worker.Fixed, &item)) {
      case Take::kLeave:
        return;
      case Take::kTick:
        checkRelease();
        continue;
      case Take::kItem:
        if (!item.proc) return;        // release marker
        if (IsTerminated()) continue;  // dropped
        innerCall(worker, item);
        item = Item{};
        continue;
    }
  }
}

void TaskPool::Close() {
  std::unique_lock lock(mu_);
  Terminated.store(1);
  int32_t n = workN.load();
  for (int32_t i = 0; i < n; i++) taskChan.push_back(Item{});
  TaskPush.fetch_add(n);
  notEmpty_.notify_all();
  notFull_.notify_all();
  allLeft_.wait(lock, [&] { return closeW.load() == 0; });
}

int64_t TaskPool::GetTaskNum() const {
  std::lock_guard lock(mu_);
  return static_cast<int64_t>(taskChan.size());
}

std::string TaskPool::Status() const {
  return corekit::Sprintf("busy/n/min/max:%d/%d/%d/%d, chan:%d/%d, terminated:%d", BusyCnt.load(), workN.load(),
                          WorkMin.load(), WorkMax.load(), GetTaskNum(), static_cast<int64_t>(capacity_),
                          Terminated.load());
}

}  // namespace utils
