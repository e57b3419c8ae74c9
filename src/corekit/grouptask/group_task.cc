#include "corekit/grouptask/group_task.h"

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/tasks/bounded_chan.h"

namespace grouptask {
namespace {

constexpr corekit::Duration kCleanupTick = 60 * corekit::Second;
// The dispatcher wakes at least this often to look at the clean-up tick
// (which follows corekit::SteadyNow) and, faster, while a refused group
// waits for the pool.
constexpr corekit::Duration kDispatcherWake = corekit::Second;
constexpr corekit::Duration kRetryWake = 100 * corekit::Millisecond;

corekit::Error StoppedError() { return corekit::NewError("[停止工作]不能压入任务"); }

const corekit::Error& RunStoppedError() {
  static const corekit::Error& err = corekit::NewProcessError("[工作停止]请勿执行耗时操作");
  return err;
}

}  // namespace

std::shared_ptr<GroupTask> NewGroupTask() { return std::make_shared<GroupTask>(); }

GroupTask::~GroupTask() { Close(); }

void GroupTask::Start() {
  std::lock_guard lk(runlk);
  if (started.load() == 1 || closed_) return;
  const int32_t size = channel_max_queue_size.load();
  postTaskChan = std::make_unique<tasks::BoundedChan<ChannelPtr>>(size);
  taskPool = tasks::NewTaskPool(size);
  taskPool->WorkMin = config_min_work_num.load();
  taskPool->WorkMax = config_max_work_num.load();
  taskPool->WorkIdle = config_work_idle.load();
  taskPool->RunMinWorkers();
  isTerminated = 0;
  started = 1;
  dispatcher_ = std::thread([this] { corekit::DeferCatchPanic([this] { dispatcherLoop(); }); });
}

void GroupTask::Close() {
  std::lock_guard lk(runlk);
  if (closed_) return;
  closed_ = true;
  isTerminated = 1;
  if (started.load() == 0) return;
  postTaskChan->Close();
  dispatcher_.join();
  // Runs in progress finish with the stop error; runs still queued in the
  // pool are dropped, their groups are drained below.
  taskPool->Close();
  drainAll();
}

void GroupTask::drainAll() {
  std::vector<ChannelPtr> groups;
  {
    std::shared_lock lk(channelLk);
    for (const auto& [gid, g] : channelMap) groups.push_back(g);
  }
  groups.insert(groups.end(), retry_.begin(), retry_.end());
  retry_.clear();
  for (ChannelPtr g; postTaskChan->Pop(g, 0) == tasks::PopStatus::kOk;) groups.push_back(std::move(g));
  for (const auto& g : groups) {
    while (auto rec = g->pop()) {
      taskcnt.fetch_sub(1);
      runRecord(*rec);
    }
  }
}

GroupTask::ChannelPtr GroupTask::getOrCreate(const std::any& gid) {
  {
    std::shared_lock lk(channelLk);
    if (auto it = channelMap.find(gid); it != channelMap.end()) return it->second;
  }
  std::unique_lock lk(channelLk);
  if (auto it = channelMap.find(gid); it != channelMap.end()) return it->second;
  ChannelPtr g;
  // A pooled record is reused only once nobody (a late poster, a run)
  // holds it any more.
  for (size_t i = 0; i < std::min<size_t>(channelPool.size(), 4); ++i) {
    if (channelPool.front().use_count() == 1) {
      g = std::move(channelPool.front());
      channelPool.pop_front();
      break;
    }
    channelPool.push_back(std::move(channelPool.front()));
    channelPool.pop_front();
  }
  if (!g) g = std::make_shared<groupTaskChannel>(channel_max_queue_size.load(), &channel_obj_cnt);
  g->reset(gid);
  channelMap.emplace(gid, g);
  ++channelSize;
  return g;
}

corekit::Error GroupTask::postTask(std::any gid, std::shared_ptr<groupTaskRec> rec) {
  if (isTerminated.load() == 1) return StoppedError();
  gid = corekit::CanonicalAny(std::move(gid));
  (void)corekit::AnyHash(gid);  // throws for a kind that cannot be compared
  rec->groupID = gid;
  return postTo(getOrCreate(gid), gid, rec);
}

corekit::Error GroupTask::postTo(const ChannelPtr& g, const std::any& gid, const std::shared_ptr<groupTaskRec>& rec) {
  if (started.load() == 0 || isTerminated.load() == 1) return StoppedError();
  taskcnt.fetch_add(1);
  if (corekit::Error err = g->push(gid, rec)) {
    taskcnt.fetch_sub(1);
    pushfailcnt.fetch_add(1);
    return err;
  }
  // The claim's holder looks at the queue again after releasing it, so a
  // task queued while the claim is taken needs no hand-over of its own.
  // Close sets isTerminated before it drains the groups: a post that finds
  // it still clear has queued its task before the drain.
  if (isTerminated.load() == 1) {
    if (withdraw(*g, *rec)) return StoppedError();
    return {};
  }
  if (g->claimTaken() || runNow(g) || postTaskChan->Push(g, timeout)) return {};
  if (withdraw(*g, *rec)) return corekit::Errorf("队列[%v]投递超时,请重新进行压入！", gid);
  return {};  // a run took it meanwhile
}

bool GroupTask::runNow(const ChannelPtr& g) {
  // What the dispatcher would do with the group, done here while the pool
  // has room: one hand-over fewer. A full pool is the dispatcher's to wait
  // for.
  if (!g->tryClaim()) return true;  // its holder looks at the queue again
  ChannelPtr held = g;
  if (taskPool->TryPostTask([this, held](tasks::TaskWorker& w, const corekit::Args&) { runGroup(held, w); })) {
    return true;
  }
  g->endWork();
  return g->claimTaken();
}

corekit::Error GroupTask::PostTaskFunc(std::any gid, std::function<void()> fn) {
  auto rec = std::make_shared<groupTaskRec>();
  rec->paramFunc = std::move(fn);
  rec->Cb = onTaskFuncNoArgs;
  return postTask(std::move(gid), std::move(rec));
}

corekit::Error GroupTask::PostLoneTaskFunc(std::function<void()> fn) {
  if (isTerminated.load() == 1) return StoppedError();
  auto rec = std::make_shared<groupTaskRec>();
  rec->paramFunc = std::move(fn);
  rec->Cb = onTaskFuncNoArgs;
  auto g = std::make_shared<groupTaskChannel>(1, &channel_obj_cnt);
  g->reset({});
  return postTo(g, {}, rec);
}

bool GroupTask::withdraw(groupTaskChannel& g, groupTaskRec& rec) {
  if (!g.withdraw(rec)) return false;
  taskcnt.fetch_sub(1);
  pushfailcnt.fetch_add(1);
  return true;
}

void GroupTask::dispatcherLoop() {
  int64_t next_tick = corekit::SteadyNanos() + kCleanupTick;
  for (;;) {
    retryRefused();
    ChannelPtr g;
    tasks::PopStatus st = postTaskChan->Pop(g, retry_.empty() ? kDispatcherWake : kRetryWake);
    if (st == tasks::PopStatus::kClosed) return;
    if (st == tasks::PopStatus::kOk) dispatch(g);
    if (corekit::SteadyNanos() >= next_tick) {
      checkTryCleanup();
      next_tick = corekit::SteadyNanos() + kCleanupTick;
    }
  }
}

void GroupTask::dispatch(const ChannelPtr& g) {
  if (g->queue_size.load() == 0 || !g->tryClaim()) return;
  ChannelPtr held = g;
  if (taskPool->PostTask([this, held](tasks::TaskWorker& w, const corekit::Args&) { runGroup(held, w); })) {
    return;
  }
  // The pool refused: give the claim back so that the group is not shut
  // out for good, and try again once the pool has room.
  pushfailcnt.fetch_add(1);
  g->endWork();
  if (!g->in_retry) {
    g->in_retry = true;
    retry_.push_back(g);
  }
}

void GroupTask::retryRefused() {
  while (!retry_.empty()) {
    ChannelPtr g = retry_.front();
    retry_.pop_front();
    g->in_retry = false;
    dispatch(g);
    if (g->in_retry) return;  // refused again: the pool is still full
  }
}

void GroupTask::runGroup(const ChannelPtr& g, const tasks::TaskWorker& worker) {
  do {
    g->markExecStart(worker.ThreadID.load());
    g->task_current_busy_cnt.fetch_add(1);
    while (auto rec = g->pop()) {
      taskcnt.fetch_sub(1);
      runRecord(*rec);
    }
    g->task_current_busy_cnt.fetch_sub(1);
    g->endWork();
    // A post that still saw the claim taken skipped its hand-over, so look
    // at the queue once more now that the claim is released.
  } while (g->hasQueued() && g->tryClaim());
}

void GroupTask::runRecord(groupTaskRec& rec) {
  if (isTerminated.load() == 1) rec.err = RunStoppedError();
  corekit::DeferCatchPanic([&] { rec.CallBack(); });
}

namespace {

// Never destroyed: its threads serve the process to its end.
std::shared_ptr<GroupTask>* DefaultSlot() {
  static auto* slot = [] {
    auto* p = new std::shared_ptr<GroupTask>(NewGroupTask());
    (*p)->ConfigMaxWork(128);
    (*p)->ConfigMinWork(20);
    (*p)->ConfigChannelMaxQueueSize(8192);
    (*p)->Start();
    return p;
  }();
  return slot;
}

}  // namespace

bool checkDefaultWorkers() { return DefaultSlot() && *DefaultSlot(); }

std::shared_ptr<GroupTask> DefaultGroupTask() {
  if (!checkDefaultWorkers()) throw corekit::Panic("DefaultWorkers创建失败!!!");
  return *DefaultSlot();
}

}  // namespace grouptask
