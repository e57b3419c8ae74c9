// Keyed task groups: small tasks posted under a group id run one at a time
// per group, in posting order; groups run in parallel on the workers of a
// task pool. A post never waits for its task to run. Groups are made on
// their first post and dropped after they have been idle for 120 s.
//
// Every post either queues its task for a run (no error) or fails with an
// error and the task never runs. Thread-safe; tasks may post to their own
// group (the same run takes them). Idle times are read from
// corekit::SteadyNow(), so a test clock moves them.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "corekit/any_key.h"
#include "corekit/error.h"
#include "corekit/grouptask/group_task_channel.h"
#include "corekit/grouptask/group_task_rec.h"
#include "corekit/tasks/bounded_chan.h"
#include "corekit/tasks/task_pool.h"

namespace grouptask {

class GroupTask {
 public:
  GroupTask() = default;
  // Closes the group task.
  ~GroupTask();
  GroupTask(const GroupTask&) = delete;
  GroupTask& operator=(const GroupTask&) = delete;

  // Pool sizes; they act only before Start.
  void ConfigMinWork(int64_t n) { config_min_work_num = static_cast<int32_t>(n); }
  void ConfigMaxWork(int64_t n) { config_max_work_num = static_cast<int32_t>(n); }
  // How long workers above the minimum may stand unneeded before they
  // leave (10 s by default); acts only before Start.
  void ConfigWorkIdle(corekit::Duration d) { config_work_idle = d; }
  // Queue limit of every group made from now on; at Start also the room of
  // the dispatcher's queue and the pool's size.
  void ConfigChannelMaxQueueSize(int64_t n) { channel_max_queue_size = static_cast<int32_t>(n); }

  // Starts the dispatcher and the pool once.
  void Start();
  // Refuses further posts, runs what is still queued with the stop error
  // on the calling thread, and joins every thread. REQUIRES: not from a
  // task of this group task.
  void Close();

  // Queues rec under gid (a comparable value, corekit/any_key.h; another
  // kind raises std::invalid_argument). Errors: "[停止工作]不能压入任务"
  // (not started or stopped), "队列[%v]超过堆积数量[%d]！" (group full),
  // "队列[%v]被标记为不可用,请重新进行压入！" (group just removed),
  // "队列[%v]投递超时,请重新进行压入！" (dispatcher's queue full for 1 s).
  corekit::Error postTask(std::any gid, std::shared_ptr<groupTaskRec> rec);
  corekit::Error PostTaskFunc(std::any gid, std::function<void()> fn);
  // Queues fn as a group of its own that no table holds, gone once it ran:
  // for a caller that keeps its own order (one post at a time) and would
  // otherwise make and remove a group per burst of work. Errors as above.
  corekit::Error PostLoneTaskFunc(std::function<void()> fn);

  // The group's status text, or "NULL".
  std::string GroupStatus(const std::any& gid) const;
  std::string StatusString() const;
  // Groups whose id text contains search and not exclude (empty: no test);
  // with all false and no search only groups busy or with tasks queued;
  // busiest first; at most maxN when it is above 0.
  std::string DetailsEx2(bool all, int64_t maxN, std::string_view search, std::string_view exclude) const;
  std::string DetailsEx(bool all, int64_t maxN) const { return DetailsEx2(all, maxN, "", ""); }
  // Removes the table entry of gid; its queued tasks still run.
  bool RemoveFixedGroupChannel(const std::any& gid);

  // The idle clean-up check, run by the dispatcher every 60 s: removes the
  // groups idle for longer than the idle time, at most once per idle time.
  void checkTryCleanup();

  int32_t ChannelSize() const;
  std::string LatestCleanupMsg() const;

  std::atomic<int32_t> isTerminated{0};
  std::atomic<int32_t> taskcnt{0};      // posted and not yet taken
  std::atomic<int32_t> pushfailcnt{0};  // failed posts and refused runs
  std::atomic<int32_t> started{0};
  std::atomic<int32_t> channel_obj_cnt{0};  // group records alive

 private:
  using ChannelPtr = std::shared_ptr<groupTaskChannel>;

  ChannelPtr getOrCreate(const std::any& gid);
  // Queues rec on g and hands the group on unless a run holds it.
  corekit::Error postTo(const ChannelPtr& g, const std::any& gid, const std::shared_ptr<groupTaskRec>& rec);
  void dispatcherLoop();
  // Claims the group and hands a run of it to the pool.
  void dispatch(const ChannelPtr& g);
  // dispatch on the posting thread when the pool takes the run at once;
  // false when the dispatcher must hand it over.
  bool runNow(const ChannelPtr& g);
  void retryRefused();
  void runGroup(const ChannelPtr& g, const tasks::TaskWorker& worker);
  void runRecord(groupTaskRec& rec);
  // Takes rec back after a failed hand-over: true when it will not run.
  bool withdraw(groupTaskChannel& g, groupTaskRec& rec);
  void cleanup();
  void drainAll();

  std::atomic<int32_t> free_channel_flag{0};
  std::mutex runlk;  // serialises Start and Close
  bool closed_ = false;  // guarded by runlk
  const corekit::Duration timeout = corekit::Second;
  std::atomic<int32_t> config_max_work_num{128};
  std::atomic<int32_t> config_min_work_num{10};
  std::atomic<corekit::Duration> config_work_idle{tasks::kDefaultWorkIdle};
  std::atomic<int32_t> channel_max_queue_size{4096};
  // Idle time after which a group is removed; 0 or less turns it off.
  const double free_channel_timeout_secs = 120.0;
  int64_t last_free_channel_t = 0;  // steady ns; guarded by free_channel_flag

  std::shared_ptr<tasks::TaskPool> taskPool;  // made by Start
  // Made by Start; one entry per post that finds its group unclaimed.
  std::unique_ptr<tasks::BoundedChan<ChannelPtr>> postTaskChan;
  std::thread dispatcher_;
  std::deque<ChannelPtr> retry_;  // dispatcher thread only

  mutable std::shared_mutex channelLk;
  int32_t channelSize = 0;  // guarded by channelLk
  std::unordered_map<std::any, ChannelPtr, corekit::AnyKeyHash, corekit::AnyKeyEqual>
      channelMap;                      // guarded by channelLk
  std::deque<ChannelPtr> channelPool;  // removed groups for reuse; guarded by channelLk

  mutable std::mutex msg_mu_;
  std::string latestcleanupmsg;  // guarded by msg_mu_
};

std::shared_ptr<GroupTask> NewGroupTask();

// Makes sure the process-wide group task exists (started: 21 to 128
// workers, those above 20 leaving once unneeded for 10 s, 8192 queued per
// group) and reports whether it does.
bool checkDefaultWorkers();
// The process-wide group task; raises corekit::Panic
// "DefaultWorkers创建失败!!!" when it cannot be had.
std::shared_ptr<GroupTask> DefaultGroupTask();

}  // namespace grouptask
