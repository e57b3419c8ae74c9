// One key's queue of the grouped task executor: its FIFO of task records
// and the claim counters that let at most work_max_cnt runs drain it at
// once (1: one at a time, in posting order).
//
// Counters are atomic. id is written by reset only while nobody else holds
// the object. queue_size and state change under the FIFO's lock, so a
// push and the clean-up's mark never cross; the claim counters pair with
// queue_size so that a task queued while a run gives its claim back is
// seen by the poster or by that run.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/error.h"
#include "corekit/grouptask/group_task_channel.h"
#include "corekit/time.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/multi_group_task_rec.h"

namespace utils {

class multi_group_task_channel {
 public:
  // objCnt counts the objects alive; REQUIRES: it outlives the object.
  multi_group_task_channel(int32_t maxQueueSize, std::atomic<int32_t>* objCnt);
  ~multi_group_task_channel();
  multi_group_task_channel(const multi_group_task_channel&) = delete;
  multi_group_task_channel& operator=(const multi_group_task_channel&) = delete;

  // Fresh state for a new key; maxWork < 0 becomes 1.
  void reset(std::any key, int32_t maxWork);

  corekit::Error Push(const MultiGroupTaskRecPtr& rec);
  // The head record, taken; null when the queue is empty.
  MultiGroupTaskRecPtr Pop();

  // A claim is the right to run the key's tasks.
  bool tryBeginWork();
  void endWork();
  // Gives the claim back; true when it took a claim again for tasks that
  // came in meanwhile (their posts saw the claim held and asked for no
  // run), so the caller runs the key once more.
  bool endWorkAndRecheck();
  // Whether a post must ask for a run: false while every claim is held (a
  // holder looks at the queue again after giving its claim back).
  bool claimFree() const;
  // Fewer claims than allowed and tasks queued.
  bool needWorker() const;
  // Marks an idle key for removal (state 1); see the executor's clean-up.
  bool tryMarkCleanup(double secs);
  // Before a run: its start time and thread.
  void markExecStart(uint64_t threadID);

  // 0 while no run is in progress, else the time since the run began.
  corekit::Duration GetBusyDuration() const;
  bool IsAbnormal() const { return GetBusyDuration() > 10 * corekit::Second; }
  // The key as text (see the executor's header).
  std::string IDText() const;
  std::string String() const;
  std::string StatusString() const;
  bool hasPushFail() const;
  // The trace lines of debug mode, each followed by "\r\n".
  std::string entryText() const;

  std::atomic<int32_t> state{0};  // 1: marked for removal, pushes refused
  std::atomic<int32_t> task_current_busy_cnt{0};
  std::atomic<int32_t> task_current_work_cnt{0};
  std::atomic<int32_t> work_max_cnt{1};  // 0: no limit
  std::atomic<uint32_t> push_cnt{0};
  std::atomic<int32_t> queue_size{0};
  const int32_t max_queue_size;
  std::atomic<int32_t> push_err_n{0};
  std::any id;
  // Steady-clock nanoseconds (0: not set), shown as wall times.
  std::atomic<int64_t> last_activity{0};
  std::atomic<int64_t> last_push_T{0};
  std::atomic<int64_t> last_pop_T{0};
  std::atomic<int64_t> last_exec_start_T{0};
  std::atomic<uint64_t> last_goroute_id{0};
  std::unique_ptr<SyncCycleList> entryInfo;  // debug mode only
  std::string tagstr;

 private:
  void trace(const std::string& line);
  void recordPush(const MultiGroupTaskRec& rec);
  void recordPushFail(MultiGroupTaskRec& rec);

  std::atomic<int32_t>* const obj_cnt_;
  // A typed FIFO rather than a queue of std::any values: a post then
  // allocates nothing beyond its record.
  mutable std::mutex q_mu_;
  std::deque<MultiGroupTaskRecPtr> dataQueue;  // guarded by q_mu_
  // The call stacks of the last accepted and refused tasks, kept as texts
  // because a run clears its record.
  mutable std::mutex mu_;
  bool has_last_push_fail_ = false;       // guarded by mu_
  std::string last_push_fail_callstack_;  // guarded by mu_
  std::string last_push_callstack_;       // guarded by mu_
  std::atomic<bool> last_push_has_stack_{false};  // lets pushes without a stack skip mu_
};

// The key of a table entry in its id text (the core task groups' form).
using grouptask::GroupKeyText;

}  // namespace utils
