// MultiGroupTask: the grouped task executor. Tasks posted under one key
// run one at a time in posting order; keys run in parallel on a bounded
// set of threads. Each key has its own bounded queue (a post to a full one
// fails at once); keys idle for longer than free_channel_timeout_secs are
// removed by a periodic clean-up pass, so keys may be made freely.
//
// Work types differ only in how threads find work:
//   0: polling workers that grow on backlog and shrink when idle;
//   1: one polling thread that starts a thread per key with work;
//   2: one dispatcher told of keys with work, running them on a TaskPool.
// Every accepted task is run: a run looks at its key's queue again after
// giving its claim back, so a task queued meanwhile is not stranded.
//
// Thread-safe. Hold it in a shared_ptr (NewMultiGroupTask). Stop, and the
// destructor, must not be called from one of its tasks.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corekit/any_key.h"
#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/tasks/bounded_chan.h"
#include "corekit/tasks/idle_low_water.h"
#include "hux/goutils/utils/multi_group_task_channel.h"
#include "hux/goutils/utils/multi_group_task_rec.h"
#include "hux/goutils/utils/multi_group_task_table.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "hux/goutils/utils/task_pool.h"

namespace utils {

class MultiGroupTaskSignGroup;
// A signal: called with the trigger's arguments.
using SignFunc = std::function<void(const corekit::Args& args)>;
// The completion function of a trigger: (group id, signals called, group).
using SignDoneFunc =
    std::function<void(const std::any& groupid, int64_t n, const std::shared_ptr<MultiGroupTaskSignGroup>& group)>;

class MultiGroupTask : public std::enable_shared_from_this<MultiGroupTask> {
 public:
  using ChannelPtr = std::shared_ptr<multi_group_task_channel>;

  MultiGroupTask();
  // Stops the executor.
  ~MultiGroupTask();
  MultiGroupTask(const MultiGroupTask&) = delete;
  MultiGroupTask& operator=(const MultiGroupTask&) = delete;

  // A different type stops an executor started before; the owner starts
  // it again.
  void ConfigWorkType(uint8_t workType);
  uint8_t GetWorkType() const { return workType.load(); }
  MultiGroupTask& ConfigMinWork(int32_t n);
  MultiGroupTask& ConfigMaxWork(int32_t n);
  MultiGroupTask& ConfigGrowIfTaskPiled(int32_t n);
  // Type 2: how long pool workers above the minimum may stand unneeded
  // before they leave (10 s by default); acts at Start.
  MultiGroupTask& ConfigWorkIdle(corekit::Duration d);
  // The queue limit of keys made from now on; at a type 2 Start also the
  // size of the notification queue and the pool.
  MultiGroupTask& ConfigChannelMaxQueueSize(int32_t n);
  int32_t GetChannelMaxQueueSize() const { return channel_max_queue_size.load(); }
  // The key's claim limit (0: no limit, loses the order; < 0 acts as 1),
  // for its channel now and whenever it is made again.
  MultiGroupTask& ConfigChannelMaxWorkNum(std::any key, int32_t n);

  // Starts the threads of the work type; a second Start while they run
  // starts nothing.
  void Start();
  // Refuses further posts and returns once every thread of the executor
  // has left; runs in progress finish their key's queue first, each task
  // carrying the stop error. Tasks no run took stay queued for a later
  // Start.
  void Stop();
  // Only marks the executor stopped.
  void Terminate() { isTerminated = 1; }
  bool IsTerminated() const { return isTerminated.load() == 1; }
  int32_t TaskCnt() const { return taskcnt.load(); }

  // Each returns the posting error, none on success. A key is a comparable
  // value (corekit/any_key.h); another kind throws std::invalid_argument.
  // Errors: "[停止工作]不能压入任务" (stopped; type 2 not started),
  // "队列[%v]超过堆积数量[%d]！" (key's queue full),
  // "队列[%v]被标记为不可用,请重新进行压入！" (key being removed; post again).
  corekit::Error PostTask(std::any key, MultiGroupTaskRecPtr rec);
  corekit::Error PostTaskFunc(std::any key, TaskFunc fn);
  corekit::Error PostTaskFuncArgs(std::any key, TaskArgsFunc fn, corekit::Args args);
  corekit::Error PostTaskArgs(std::any key, std::function<void(MultiGroupTaskRec& rec)> cb, corekit::Args args);
  // REQUIRES: fn is not empty.
  corekit::Error PostTaskArgsEx(std::any key, TaskArgsFunc fn, corekit::Args args);
  // Posts fn and waits up to timeout for it to end: (true, none) once it
  // has; (false, none) when it had not started by then, and then it never
  // runs; a function already running is waited for to its end.
  std::pair<bool, corekit::Error> PostTaskFuncAndWait(std::any key, corekit::Duration timeout, TaskFunc fn);
  // Posts fn; true when it ended within timeout (looked at every 100 ms).
  bool WaitForFuncDone(std::any key, corekit::Duration timeout, TaskFunc fn);

  // Status texts (multi_group_task_status.cc).
  std::string StatusSimpleString() const;
  std::string StatusString() const;
  std::string GroupStatus(const std::any& key) const;
  std::string GroupSimpleStatus(const std::any& key) const;
  // Keys whose id text contains filter and not exclude (empty: no test);
  // with all false and no filter only keys busy or with tasks queued;
  // busiest first; at most limit when it is above 0.
  std::string DetailsEx2(bool all, int64_t limit, std::string_view filter, std::string_view exclude) const;
  std::string DetailsEx(bool all, int64_t limit) const { return DetailsEx2(all, limit, "", ""); }
  std::string Details(bool all) const { return DetailsEx(all, 0); }
  // "[%s]执行超时(%d)ms" of the first key run for longer than 10 s.
  corekit::Error CheckAbnormal() const;
  int32_t ChannelSize() const { return channel_size.load(); }

  // The idle clean-up (multi_group_task_cleanup.cc): at most one pass per
  // free_channel_timeout_secs removes the keys idle for longer than that.
  void doIdle();
  // Removes the key now when nothing is queued or running on it (its owner
  // knows no task will come); false otherwise.
  bool RemoveIdleKey(const std::any& key);

  // Signals (signal_group.cc).
  bool SignRegister(std::any id, std::any groupid, SignFunc cb);
  bool SignUnRegister(const std::any& id);
  // false when the group does not exist, else the post's result.
  bool SignTrigger(std::any groupid, SignDoneFunc done, corekit::Args args);
  int64_t SignCount() const;
  int64_t SignGroupCount() const;
  void CleanUseless();
  std::shared_ptr<MultiGroupTaskSignGroup> checkGetSignGroup(const std::any& groupid, bool create);

  std::string Id;  // the owner's name for it
  // Type 0: keep every worker (no growth, no leaving). Set before Start.
  std::atomic<bool> FixedWorker{false};
  std::shared_ptr<MonitorSpeedNTimeRec> Monitor_push = NewMonitorSpeedNTimeRec();
  std::shared_ptr<MonitorSpeedNTimeRec> Monitor_Pop = NewMonitorSpeedNTimeRec();
  // 1: empty signal groups stay until CleanUseless; 0: removed with their
  // last signal.
  std::atomic<int64_t> config_remove_flag{1};
  // Idle seconds after which a key is removed; 0 or less: never.
  std::atomic<double> free_channel_timeout_secs{120};

  std::atomic<int32_t> isTerminated{0};
  std::atomic<int32_t> worker_num{0};
  std::atomic<int32_t> taskcnt{0};
  std::atomic<int32_t> pushfailcnt{0};
  std::atomic<int32_t> channel_size{0};
  std::atomic<int32_t> started{0};
  std::atomic<int32_t> channel_obj_cnt{0};

 private:
  using NotifyChan = tasks::BoundedChan<ChannelPtr>;

  ChannelPtr checkGetChannel(const std::any& key);
  ChannelPtr takeChannelObject();
  void releaseChannel(ChannelPtr ch);
  int32_t channelWorkLimit(const std::any& key);

  // The run of a claimed key until its queue is empty; then the claim is
  // given back.
  void doChannelWork(multi_group_task_channel& ch);
  // doChannelWork, again while tasks came in as the claim was given back.
  void runClaimed(const ChannelPtr& ch, uint64_t threadID);

  // Work types (multi_group_task_work.cc).
  void startType0();
  // One more type 0 worker unless at the maximum or stopping.
  bool checkGrowWork();
  void scheduleGrowCheck(const ChannelPtr& ch);
  void doWorker();
  // The first key a claim can be taken on, walking on from cursor.
  ChannelPtr PickChannel(size_t& cursor);
  void checkStartType1();
  void pollType1();
  void startKeyThread(const ChannelPtr& ch);
  void checkStartType2();
  void dispatchType2(NotifyChan* chan, std::shared_ptr<TaskPool> pool);
  void postRun(TaskPool& pool, const ChannelPtr& ch);
  // Wakes one idle poller after a post found its key unclaimed.
  void wakeIdle();
  // A last look for work, then, when it found none, a pause of up to
  // 100 ms that a post or Stop ends early. true when the look found work.
  bool pauseUnless(const std::function<bool()>& look);
  // Counts a thread about to start; false once Stop has begun.
  bool tryCountIn();
  void countIn();
  // The last touch of the executor by a counted thread.
  void countOut();

  void cleanup(double secs);
  // The callback of a trigger's task: delivers to the group's signals.
  void onSignTask(MultiGroupTaskRec& rec);

  std::atomic<uint8_t> workType{0};
  std::atomic<int32_t> config_grow_work_if_task_num{5};
  std::atomic<int32_t> config_max_work_num{128};
  std::atomic<int32_t> config_min_work_num{10};
  std::atomic<corekit::Duration> config_work_idle{tasks::kDefaultWorkIdle};
  std::atomic<int32_t> channel_max_queue_size{4096};
  std::atomic<int32_t> free_channel_flag{0};
  std::atomic<int64_t> last_free_channel_t{0};  // steady ns; 0 before the first pass
  std::atomic<bool> everStarted_{false};
  std::atomic<int32_t> growWanted_{0};          // growth checks asked for and not yet made

  std::mutex configMu_;
  std::unordered_map<std::any, int32_t, corekit::AnyKeyHash, corekit::AnyKeyEqual>
      config_channel_max_work_num;  // guarded by configMu_
  std::atomic<bool> hasChannelLimits_{false};

  AnyKeyTable<multi_group_task_channel> channelMap;
  std::mutex poolMu_;
  std::vector<ChannelPtr> channelPool;  // guarded by poolMu_

  // Type 2: the dispatcher's queue, set before started goes to 1. Queues of
  // earlier starts are kept, so a poster never holds a freed one.
  std::atomic<NotifyChan*> postTaskChan{nullptr};
  std::vector<std::unique_ptr<NotifyChan>> notifyChans_;  // guarded by runMu_
  std::mutex runMu_;                                      // serialises Start and Stop
  mutable std::mutex poolPtrMu_;
  std::shared_ptr<TaskPool> taskPool;  // guarded by poolPtrMu_; while the dispatcher runs

  // closeWg: the counted threads, waited for by Stop.
  std::mutex wgMu_;
  std::condition_variable wgCv_;
  int32_t closeWg = 0;  // guarded by wgMu_

  // Idle pollers of types 0 and 1 and what wakes them.
  std::mutex idleMu_;
  std::condition_variable idleCv_;
  uint64_t wakeSeq_ = 0;  // guarded by idleMu_
  std::atomic<int32_t> sleepers_{0};

  mutable std::mutex msgMu_;
  std::string latestcleanupmsg;  // guarded by msgMu_

  // Signal tables (signal_group.cc).
  GSyncMapGroup signMap;       // signal id -> shared_ptr<MultiGroupTaskSignRec>
  GSyncMapGroup signGroupMap;  // group id -> shared_ptr<MultiGroupTaskSignGroup>
};

using MultiGroupTaskPtr = std::shared_ptr<MultiGroupTask>;

// Not started, work type 0, the defaults above.
MultiGroupTaskPtr NewMultiGroupTask();

}  // namespace utils
