// One keyed task group: its FIFO of task records and the counters that
// let at most workMaxCnt runs drain it at a time (1: in posting order).
//
// Counters are atomic; id is written only under the owner's table lock
// while no run holds the group, and read under it (or by the group's run).
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/error.h"
#include "corekit/grouptask/group_task_rec.h"
#include "corekit/time.h"

namespace grouptask {

class groupTaskChannel {
 public:
  // objCnt counts the records alive; REQUIRES: it outlives the record.
  groupTaskChannel(int32_t maxQueueSize, std::atomic<int32_t>* objCnt);
  ~groupTaskChannel();
  groupTaskChannel(const groupTaskChannel&) = delete;
  groupTaskChannel& operator=(const groupTaskChannel&) = delete;

  // "NIL" when the id is unset; integers in decimal, floats as %v, texts
  // cut to 64 characters; else the type name, ":" and the %v text, cut.
  std::string IDText() const;
  // {"id":"…","current-work-n":"%d/%d","remain":%d,"push-err-n":%d}
  std::string String() const;
  // The multi-line status of the group.
  std::string StatusString() const;
  // 0 while no run is in progress, else the time since the run started.
  corekit::Duration GetBusyDuration() const;
  bool IsAbnormal() const { return GetBusyDuration() > 10 * corekit::Second; }

  // Queues rec, or fails when the group is removed or full. gid is the
  // poster's id, for the error texts.
  corekit::Error push(const std::any& gid, const std::shared_ptr<groupTaskRec>& rec);
  // The next record not withdrawn, taken; null when the queue is empty.
  std::shared_ptr<groupTaskRec> pop();
  // Takes rec back from the queue when no run has taken it yet.
  bool withdraw(groupTaskRec& rec);

  // A claim lets one run drain the group; the holder releases it through
  // endWork and looks at the queue again afterwards.
  bool tryClaim();
  bool claimTaken() const;
  void endWork();
  // Whether a record waits in the queue (withdrawn ones included).
  bool hasQueued() const;

  // Fresh state for a new id; REQUIRES: nobody else holds the record.
  void reset(std::any gid);
  // Drops what the queue still holds (withdrawn records).
  void clearQueue();

  void markExecStart(uint64_t threadID);
  bool hasPushFail() const;

  std::atomic<int32_t> closeflag{0};              // 1 once removed
  std::atomic<int32_t> task_current_busy_cnt{0};  // runs in progress
  std::atomic<int32_t> currentWorkCnt{0};         // claims held
  int32_t workMaxCnt = 1;                         // 0: no limit
  std::atomic<int32_t> queue_size{0};             // accepted, not yet taken
  const int32_t max_queue_size;
  std::atomic<int32_t> push_err_n{0};
  uint8_t fixed = 0;  // never removed by the idle clean-up when 1
  std::any id;
  std::atomic<int64_t> lastActivity{0};    // steady ns: creation or end of last run
  std::atomic<int64_t> lastExecStartT{0};  // steady ns; 0 before the first run
  std::atomic<uint64_t> lastThreadId{0};
  std::string tagstr;

  // Dispatcher thread only: queued for a retry after the pool refused it.
  bool in_retry = false;

 private:
  void recordPush(const groupTaskRec& rec);
  void recordPushFail(const groupTaskRec& rec);

  // A typed FIFO rather than a queue of std::any values: a post then
  // allocates nothing beyond its record.
  mutable std::mutex q_mu_;
  std::deque<std::shared_ptr<groupTaskRec>> dataQueue;  // guarded by q_mu_
  std::atomic<int32_t>* const obj_cnt_;
  mutable std::mutex mu_;
  bool has_last_push_fail_ = false;       // guarded by mu_
  std::string last_push_fail_callstack_;  // guarded by mu_
  std::string last_push_callstack_;       // guarded by mu_
  // Lets pushes of records without a call stack skip mu_.
  std::atomic<bool> last_push_has_stack_{false};
};

// The key of a table entry as text: "NIL" for none; integers in decimal;
// floats as %v; texts cut to 64 characters; else the type name, ":" and
// the %v text, cut to 64 characters.
std::string GroupKeyText(const std::any& key);
// The wall time of a steady reading (zero time for 0).
corekit::Time WallOf(int64_t steadyNanos);

}  // namespace grouptask
