/*
 * Queues each task on the channel of its key and runs that channel once a thread holds a claim on
 * it. The other posting functions build a record and end in PostTask, which finds or makes the
 * channel, pushes, and signals a thread only if a claim is free. The thread side enters at
 * runClaimed with a claim already taken and drains the queue. Start and Stop share runMu_;
 * isTerminated turns posts away, and closeWg counts the threads Stop waits for. Spare channels go
 * to a pool, so a channel is reset before it enters channelMap.
 */
#include "hux/goutils/utils/multi_group_task.h"

#include <cstdio>

#include "corekit/format.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/goutils/utils/wait_counter.h"

namespace utils {
namespace {

// Pooled channel objects kept for reuse; more are freed.
constexpr size_t kChannelPoolMax = 1024;

corekit::Error StoppedError() { return corekit::NewError("[停止工作]不能压入任务"); }

// Made on first use and kept. It goes into records that doChannelWork pops after the stop, while
// StoppedError answers a refused post.
const corekit::Error& RunStoppedError() {
  static const corekit::Error& err = corekit::NewProcessError("[工作停止]请勿执行耗时操作");
  return err;
}

// Start and Stop must build the key the same way, as a shared_ptr to the base Object, so that the
// removal matches the registration.
std::any MonitorKey(const std::shared_ptr<MonitorSpeedNTimeRec>& rec) {
  return std::static_pointer_cast<corekit::Object>(rec);
}

}  // namespace

MultiGroupTaskPtr NewMultiGroupTask() { return std::make_shared<MultiGroupTask>(); }

MultiGroupTask::MultiGroupTask() = default;

MultiGroupTask::~MultiGroupTask() { Stop(); }

void MultiGroupTask::ConfigWorkType(uint8_t type) {
  if (type == workType.load()) return;
  // A new executor stays open for posts until its first Start.
  if (everStarted_.load()) Stop();
  workType = type;
}

MultiGroupTask& MultiGroupTask::ConfigMinWork(int32_t n) {
  config_min_work_num = n;
  return *this;
}

MultiGroupTask& MultiGroupTask::ConfigMaxWork(int32_t n) {
  config_max_work_num = n;
  return *this;
}

MultiGroupTask& MultiGroupTask::ConfigGrowIfTaskPiled(int32_t n) {
  config_grow_work_if_task_num = n;
  return *this;
}

MultiGroupTask& MultiGroupTask::ConfigWorkIdle(corekit::Duration d) {
  config_work_idle = d;
  return *this;
}

MultiGroupTask& MultiGroupTask::ConfigChannelMaxQueueSize(int32_t n) {
  channel_max_queue_size = n;
  return *this;
}

MultiGroupTask& MultiGroupTask::ConfigChannelMaxWorkNum(std::any key, int32_t n) {
  // PostTask looks keys up in canonical form, so the limit must be stored under the same form.
  key = corekit::CanonicalAny(std::move(key));
  if (n < 0) n = 1;
  {
    std::lock_guard lock(configMu_);
    config_channel_max_work_num[key] = n;
    hasChannelLimits_ = true;
  }
  // The map entry serves channels made later; a live channel copied its limit in reset and has to
  // be changed directly.
  if (ChannelPtr ch = channelMap.Load(key)) ch->work_max_cnt = n;
  return *this;
}

// The flag spares new channels the lock until a first limit is set. A key with no entry gets 1,
// which keeps its tasks in posting order.
int32_t MultiGroupTask::channelWorkLimit(const std::any& key) {
  if (!hasChannelLimits_.load()) return 1;
  std::lock_guard lock(configMu_);
  auto it = config_channel_max_work_num.find(key);
  return it == config_channel_max_work_num.end() ? 1 : it->second;
}

void MultiGroupTask::Start() {
  std::lock_guard run(runMu_);
  everStarted_ = true;
  DefaultMonitorCenter()->AddMonitorRec(MonitorKey(Monitor_push), Monitor_push);
  DefaultMonitorCenter()->AddMonitorRec(MonitorKey(Monitor_Pop), Monitor_Pop);
  switch (workType.load()) {
    case 0:
      startType0();
      break;
    case 1:
      // Cleared before the threads start: PostTask and tryCountIn both refuse while the flag is 1.
      isTerminated = 0;
      checkStartType1();
      break;
    default:
      isTerminated = 0;
      checkStartType2();
      break;
  }
}

void MultiGroupTask::Stop() {
  std::lock_guard run(runMu_);
  {
    // Set under wgMu_ so that tryCountIn either counted its thread before this, and the wait below
    // covers it, or sees the flag and refuses.
    std::lock_guard lock(wgMu_);
    isTerminated = 1;
  }
  if (NotifyChan* chan = postTaskChan.load()) chan->Close();
  {
    std::lock_guard lock(idleMu_);
    ++wakeSeq_;
  }
  idleCv_.notify_all();
  {
    std::unique_lock lock(wgMu_);
    // A task calling Stop would wait here for its own thread, which cannot leave until the task
    // returns.
    wgCv_.wait(lock, [&] { return closeWg == 0; });
  }
  DefaultMonitorCenter()->RemoveMonitorRec(MonitorKey(Monitor_push));
  DefaultMonitorCenter()->RemoveMonitorRec(MonitorKey(Monitor_Pop));
}

bool MultiGroupTask::tryCountIn() {
  std::lock_guard lock(wgMu_);
  if (isTerminated.load() == 1) return false;
  ++closeWg;
  return true;
}

// Does not look at the stop flag, so the caller must count before Stop can have seen closeWg at 0;
// a later thread would not be waited for.
void MultiGroupTask::countIn() {
  std::lock_guard lock(wgMu_);
  ++closeWg;
}

void MultiGroupTask::countOut() {
  std::lock_guard lock(wgMu_);
  // Notified with wgMu_ held: Stop cannot return, and the destructor cannot free wgCv_, before
  // this call has finished with it.
  if (--closeWg == 0) wgCv_.notify_all();
}

// Walks the pool from the back, so erasing an entry leaves the indexes still to come valid. A free
// object with another queue limit is dropped on the way: after a change from 4096 to 100, the 4096
// objects met are let go, and a new one is made if none with 100 turns up.
MultiGroupTask::ChannelPtr MultiGroupTask::takeChannelObject() {
  const int32_t limit = channel_max_queue_size.load();
  {
    std::lock_guard lock(poolMu_);
    // Only an object nobody else holds any more (a late poster, a queued
    // notification) may serve another key.
    for (size_t i = channelPool.size(); i-- > 0;) {
      if (channelPool[i].use_count() != 1) continue;
      ChannelPtr ch = std::move(channelPool[i]);
      channelPool.erase(channelPool.begin() + static_cast<std::ptrdiff_t>(i));
      if (ch->max_queue_size == limit) return ch;
    }
  }
  return std::make_shared<multi_group_task_channel>(limit, &channel_obj_cnt);
}

void MultiGroupTask::releaseChannel(ChannelPtr ch) {
  const int32_t claims = ch->task_current_work_cnt.load();
  const int32_t queued = ch->queue_size.load();
  if (claims != 0 || queued != 0) {
    std::string line = corekit::Sprintf("[BUG][%s]releaseChannel[%s] err: task_current_work_cnt(%d), task-size:%d",
                                        NowString(), ch->IDText(), claims, queued);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  std::lock_guard lock(poolMu_);
  if (channelPool.size() < kChannelPoolMax) channelPool.push_back(std::move(ch));
}

// Two first posts to a key may both get past Load. LoadOrStore lets one object in; the loser
// returns its own to the pool and uses the stored one, so channel_size rises once. The reset comes
// before the store because other threads can use the channel as soon as it is in the map.
MultiGroupTask::ChannelPtr MultiGroupTask::checkGetChannel(const std::any& key) {
  if (ChannelPtr ch = channelMap.Load(key)) return ch;
  ChannelPtr fresh = takeChannelObject();
  fresh->reset(key, channelWorkLimit(key));
  auto [ch, loaded] = channelMap.LoadOrStore(key, fresh);
  if (loaded) {
    releaseChannel(std::move(fresh));
  } else {
    channel_size.fetch_add(1);
  }
  return ch;
}

corekit::Error MultiGroupTask::PostTask(std::any key, MultiGroupTaskRecPtr rec) {
  if (isTerminated.load() == 1) return StoppedError();
  key = corekit::CanonicalAny(std::move(key));
  if (DebugModeOn()) rec->CallStack = corekit::Sprintf("[%s]%s", NowString(), GetCallStack());
  rec->groupID = key;
  ChannelPtr ch = checkGetChannel(key);
  const uint8_t type = workType.load();
  // Checked before anything is counted, so a post refused here leaves taskcnt, pushfailcnt and the
  // monitor unchanged.
  if (type >= 2 && (postTaskChan.load() == nullptr || started.load() == 0)) return StoppedError();
  Monitor_push->Delta(1);
  // Counted before the push, since a worker may pop the task and subtract it at once; a refused
  // push takes the count back.
  taskcnt.fetch_add(1);
  if (corekit::Error err = ch->Push(rec)) {
    taskcnt.fetch_sub(1);
    pushfailcnt.fetch_add(1);
    return err;
  }
  if (type == 0 && !FixedWorker.load()) {
    const int32_t grow = config_grow_work_if_task_num.load();
    // With the default of 5, the sixth task not yet popped asks for a growth check.
    if (grow > 0 && taskcnt.load() > grow) scheduleGrowCheck(ch);
  }
  // While every claim is held, the holder looks at the queue again after
  // giving its claim back: no hand-over needed.
  if (!ch->claimFree()) return {};
  if (type >= 2) {
    // Read after the push: a Start that replaced the queue meanwhile lets
    // its dispatcher look at every key first. A queue closed by Stop
    // refuses; the task stays queued and the next Start finds it.
    postTaskChan.load()->PushWait(ch);
  } else {
    wakeIdle();
  }
  return {};
}

corekit::Error MultiGroupTask::PostTaskFunc(std::any key, TaskFunc fn) {
  auto rec = std::make_shared<MultiGroupTaskRec>();
  rec->paramFunc = std::move(fn);
  rec->Cb = onTaskFuncNoArgs;
  return PostTask(std::move(key), std::move(rec));
}

corekit::Error MultiGroupTask::PostTaskFuncArgs(std::any key, TaskArgsFunc fn, corekit::Args args) {
  auto rec = std::make_shared<MultiGroupTaskRec>();
  rec->Args = std::move(args);
  rec->paramFunc = std::move(fn);
  rec->Cb = onTaskFuncArgs;
  return PostTask(std::move(key), std::move(rec));
}

// cb gets the whole record, so it can tell from err that the executor was stopped.
corekit::Error MultiGroupTask::PostTaskArgs(std::any key, std::function<void(MultiGroupTaskRec& rec)> cb,
                                            corekit::Args args) {
  auto rec = std::make_shared<MultiGroupTaskRec>();
  rec->Args = std::move(args);
  rec->Cb = std::move(cb);
  return PostTask(std::move(key), std::move(rec));
}

// fn receives only Args, so unlike a PostTaskArgs callback it cannot see the stop error.
corekit::Error MultiGroupTask::PostTaskArgsEx(std::any key, TaskArgsFunc fn, corekit::Args args) {
  auto rec = std::make_shared<MultiGroupTaskRec>();
  rec->Args = std::move(args);
  rec->Cb = [fn = std::move(fn)](MultiGroupTaskRec& r) { fn(r.Args); };
  return PostTask(std::move(key), std::move(rec));
}

std::pair<bool, corekit::Error> MultiGroupTask::PostTaskFuncAndWait(std::any key, corekit::Duration timeout,
                                                                    TaskFunc fn) {
  auto wr = std::make_shared<waitrec>();
  auto rec = std::make_shared<MultiGroupTaskRec>();
  // The record shares wr, so a task popped after this call has returned still finds the flag.
  rec->arg = wr;
  rec->paramFunc = std::move(fn);
  rec->Cb = WaitExecFunc;
  if (corekit::Error err = PostTask(std::move(key), std::move(rec))) return {false, err};
  // A negative timeout becomes 0, because -1 is the value used below to wait until the end.
  if (wr->waitComplete(std::max<corekit::Duration>(timeout, 0))) return {true, {}};
  int32_t expected = waitrec::kWaiting;
  // One exchange on doflag settles the race with a run just starting: success means the task was
  // still waiting and is given up, failure means the run got there first.
  if (wr->doflag.compare_exchange_strong(expected, waitrec::kGaveUp)) return {false, {}};
  wr->waitComplete(-1);  // it runs already: wait for its end
  return {true, {}};
}

bool MultiGroupTask::WaitForFuncDone(std::any key, corekit::Duration timeout, TaskFunc fn) {
  auto counter = NewWaitWithTimeoutAdd1();
  (void)PostTaskFunc(std::move(key), [counter, fn = std::move(fn)] {
    // Counts down in a destructor, so a throwing fn still ends the wait.
    struct Done {
      WaitWithTimeout& c;
      ~Done() { c.Done(); }
    } done{*counter};
    if (fn) fn();
  });
  return counter->WaitFor(timeout);
}

void MultiGroupTask::doChannelWork(multi_group_task_channel& ch) {
  ch.task_current_busy_cnt.fetch_add(1);
  struct Busy {
    std::atomic<int32_t>& n;
    ~Busy() { n.fetch_sub(1); }
  } busy{ch.task_current_busy_cnt};
  while (MultiGroupTaskRecPtr rec = ch.Pop()) {
    taskcnt.fetch_sub(1);
    Monitor_Pop->Delta(1);
    // Tested for each task, so a stop in the middle of a drain marks only the tasks popped
    // afterwards; their callbacks are still called.
    if (isTerminated.load() == 1) rec->err = RunStoppedError();
    rec->CallBack();
  }
}

void MultiGroupTask::runClaimed(const ChannelPtr& ch, uint64_t threadID) {
  for (;;) {
    // Stamped before the busy count rises, so GetBusyDuration does not measure a new run from the
    // start of the previous one.
    ch->markExecStart(threadID);
    try {
      doChannelWork(*ch);
    } catch (...) {  // a failure the catcher let through still frees the key
      ch->endWork();
      throw;
    }
    if (!ch->endWorkAndRecheck()) return;
  }
}

}  // namespace utils
