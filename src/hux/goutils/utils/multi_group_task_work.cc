// How the threads of the three work types find and run keys.
#include <chrono>
#include <thread>

#include "corekit/clock.h"
#include "corekit/grouptask/group_task_channel.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/toolkit_patrol.h"

namespace utils {
namespace {

constexpr auto kIdlePause = std::chrono::milliseconds(100);
constexpr int64_t kDispatcherTick = 60 * corekit::Second;
// Idle cycles after which a worker leaves or runs the clean-up check.
constexpr int32_t kIdleCycles = 10;

}  // namespace

void MultiGroupTask::wakeIdle() {
  if (sleepers_.load() == 0) return;
  {
    std::lock_guard lock(idleMu_);
    ++wakeSeq_;
  }
  idleCv_.notify_one();
}

bool MultiGroupTask::pauseUnless(const std::function<bool()>& look) {
  uint64_t seq;
  {
    std::lock_guard lock(idleMu_);
    seq = wakeSeq_;
  }
  // Announced before the last look: a post either sees the sleeper and
  // wakes it, or queued its task before the look.
  sleepers_.fetch_add(1);
  bool found = look();
  if (!found) {
    std::unique_lock lock(idleMu_);
    idleCv_.wait_for(lock, kIdlePause, [&] { return wakeSeq_ != seq || isTerminated.load() == 1; });
  }
  sleepers_.fetch_sub(1);
  return found;
}

// Work type 0.

void MultiGroupTask::startType0() {
  (void)DefaultPatrolTask();  // the growth checks run there
  isTerminated = 0;
  while (worker_num.load() < config_min_work_num.load()) {
    if (!checkGrowWork()) break;
  }
}

bool MultiGroupTask::checkGrowWork() {
  // Growth checks of posts made before the first Start wait for it.
  if (!everStarted_.load()) return false;
  if (worker_num.fetch_add(1) + 1 > config_max_work_num.load() || !tryCountIn()) {
    worker_num.fetch_sub(1);
    return false;
  }
  StartFunc2([this] { doWorker(); });
  return true;
}

void MultiGroupTask::scheduleGrowCheck(const ChannelPtr& ch) {
  // Posts while a check is under way add to its count instead of starting
  // a thread and a patrol command each.
  if (growWanted_.fetch_add(1) > 0) return;
  std::weak_ptr<MultiGroupTask> weak = weak_from_this();
  if (weak.expired()) {  // not held by a shared_ptr: nobody to hand the check to
    growWanted_ = 0;
    return;
  }
  // Off the posting thread: the patrol's command queue may make it wait.
  // Both held weakly: a channel object must not outlive its executor.
  std::weak_ptr<multi_group_task_channel> channel = ch;
  StartFunc2([weak, channel] {
    corekit::Error err = DefaultPatrolTask()->AddTaskOnceA1(
        [weak, channel](const std::any&) {
          auto self = weak.lock();
          if (!self) return;
          int32_t n = self->growWanted_.exchange(0);
          // The asking key, else any key still waiting for a thread: a
          // worker may have taken the asking one meanwhile, and the posts
          // counted here ask for no other check.
          const auto waiting = [&] {
            if (auto ch = channel.lock(); ch && ch->needWorker()) return true;
            bool found = false;
            self->channelMap.RangeLocked([&](const ChannelPtr& other) { return !(found = other->needWorker()); });
            return found;
          };
          for (; n > 0 && waiting(); --n) {
            if (!self->checkGrowWork()) break;
          }
        },
        {});
    if (!err) return;
    if (auto self = weak.lock()) self->growWanted_ = 0;
  });
}

MultiGroupTask::ChannelPtr MultiGroupTask::PickChannel(size_t& cursor) {
  ChannelPtr picked;
  if (taskcnt.load() <= 0) return picked;  // nothing queued anywhere: skip the walk
  // Each worker walks on from where it last found work, so the workers
  // spread over the table instead of all starting at its beginning.
  cursor = channelMap.RangeLockedFrom(cursor, [&](const ChannelPtr& ch) {
    if (!ch->tryBeginWork()) return true;
    picked = ch;
    return false;
  });
  if (picked) cursor++;
  return picked;
}

void MultiGroupTask::doWorker() {
  const uint64_t tid = GetCurrentThreadID();
  int32_t idle = 0;
  ChannelPtr ch;
  size_t cursor = static_cast<size_t>(tid);
  const auto look = [&] { return (ch = PickChannel(cursor)) != nullptr; };
  for (;;) {
    if (look()) {
      runClaimed(ch, tid);
      ch.reset();
      idle = 0;
      continue;
    }
    if (isTerminated.load() == 1) break;
    if (++idle % kIdleCycles == 0) {
      int32_t n = worker_num.load();
      const int32_t min = config_min_work_num.load();
      bool left = false;
      while (!FixedWorker.load() && n > min && !(left = worker_num.compare_exchange_weak(n, n - 1))) {
      }
      if (left) {
        countOut();
        return;
      }
      doIdle();
    }
    if (pauseUnless(look)) {
      runClaimed(ch, tid);
      ch.reset();
      idle = 0;
    }
  }
  worker_num.fetch_sub(1);
  countOut();
}

// Work type 1.

void MultiGroupTask::checkStartType1() {
  int32_t idle = 0;
  if (!started.compare_exchange_strong(idle, 1)) return;
  countIn();
  StartFunc2([this] { pollType1(); });
}

void MultiGroupTask::pollType1() {
  int64_t idle = 0;  // over the poller's whole life
  const auto visit = [this] {
    std::vector<ChannelPtr> claimed;
    channelMap.RangeLocked([&](const ChannelPtr& ch) {
      if (!ch->tryBeginWork()) return true;
      if (worker_num.fetch_add(1) + 1 < config_max_work_num.load()) {
        claimed.push_back(ch);
        return true;
      }
      worker_num.fetch_sub(1);
      ch->endWork();
      return false;
    });
    // Started outside the table's locks.
    for (const auto& ch : claimed) startKeyThread(ch);
    return !claimed.empty();
  };
  while (isTerminated.load() == 0) {
    if (visit()) {
      std::this_thread::yield();
      continue;
    }
    if (++idle % kIdleCycles == 0) doIdle();
    pauseUnless(visit);
  }
  started = 0;
  countOut();
}

void MultiGroupTask::startKeyThread(const ChannelPtr& ch) {
  countIn();
  StartFunc2([this, ch = ch]() mutable {  // a copy that can be moved from
    {
      // Dropped before countOut: a channel must not outlive its executor.
      ChannelPtr held = std::move(ch);
      runClaimed(held, DebugModeOn() ? GetCurrentThreadID() : 0);
    }
    worker_num.fetch_sub(1);
    countOut();
  });
}

// Work type 2.

void MultiGroupTask::checkStartType2() {
  int32_t idle = 0;
  if (!started.compare_exchange_strong(idle, 1)) return;
  const int32_t size = channel_max_queue_size.load();
  notifyChans_.push_back(std::make_unique<NotifyChan>(2 * static_cast<size_t>(std::max(size, 1))));
  NotifyChan* chan = notifyChans_.back().get();
  auto pool = NewTaskPool(size);
  pool->WorkMin = config_min_work_num.load();
  pool->WorkMax = config_max_work_num.load();
  pool->WorkIdle = config_work_idle.load();
  pool->RunMinWorkers();
  {
    std::lock_guard lock(poolPtrMu_);
    taskPool = pool;
  }
  postTaskChan = chan;
  countIn();
  // The pool moves into the dispatcher, which frees it before countOut.
  StartFunc2([this, chan, pool]() mutable { dispatchType2(chan, std::move(pool)); });
}

void MultiGroupTask::dispatchType2(NotifyChan* chan, std::shared_ptr<TaskPool> pool) {
  // Keys left queued by an earlier Stop have no notification waiting.
  channelMap.RangeLocked([&](const ChannelPtr& ch) {
    if (ch->tryBeginWork()) postRun(*pool, ch);
    return true;
  });
  int64_t nextTick = corekit::SteadyNanos() + kDispatcherTick;
  for (;;) {
    ChannelPtr ch;
    tasks::PopStatus st = chan->Pop(ch, kDispatcherTick);
    if (st == tasks::PopStatus::kClosed || isTerminated.load() == 1) break;
    // A failed claim: the key is being run, and that run takes the task.
    if (st == tasks::PopStatus::kOk && ch->tryBeginWork()) postRun(*pool, ch);
    if (corekit::SteadyNanos() >= nextTick) {
      doIdle();
      nextTick = corekit::SteadyNanos() + kDispatcherTick;
    }
  }
  pool->Close();
  {
    std::lock_guard lock(poolPtrMu_);
    taskPool.reset();
  }
  pool.reset();  // runs the pool dropped give their claims back
  started = 0;
  countOut();
}

void MultiGroupTask::postRun(TaskPool& pool, const ChannelPtr& ch) {
  // A run the pool drops at Close gives its claim back when it is freed.
  struct PendingRun {
    ChannelPtr ch;
    std::atomic<bool> taken{false};
    ~PendingRun() {
      if (!taken.load()) ch->endWork();
    }
  };
  auto run = std::make_shared<PendingRun>();
  run->ch = ch;
  pool.PostTask(
      [this, run](TaskWorker& worker, const corekit::Args&) {
        run->taken = true;
        worker_num.fetch_add(1);
        runClaimed(run->ch, worker.GoID);
        worker_num.fetch_sub(1);
      },
      {});
}

}  // namespace utils
