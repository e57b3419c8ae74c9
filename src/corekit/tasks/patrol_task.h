// The patrol task: one thread that wakes every tick (100 ms) and runs, in
// the order they were added, the entries whose minimum interval has passed
// since the end of their previous run. Entries are keyed by an id and are
// changed only through a bounded command queue that the patrol thread
// drains between passes, so the entry list belongs to that thread alone.
//
// Every callback runs on the patrol thread, one at a time, and must return
// quickly. Intervals are read from corekit::SteadyNow(), so a test clock
// moves them. The queuing operations are thread-safe.
#pragma once

#include <algorithm>
#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/clock.h"
#include "corekit/error.h"
#include "corekit/tasks/bounded_chan.h"

namespace tasks {

// An entry's callback: (the entry's id, the entry's arguments).
using patrolcb = std::function<void(const std::any& id, const corekit::Args& args)>;
// A one-off function run on the patrol thread (command 11).
using patrolA1Func = std::function<void(const std::any& value)>;

// Command codes: the first value of a command.
inline constexpr int64_t kPatrolCmdAdd = 0;      // id, interval (Duration), patrolcb, Args
inline constexpr int64_t kPatrolCmdDel = 1;      // id
inline constexpr int64_t kPatrolCmdRunOnce = 10; // id, patrolcb, Args
inline constexpr int64_t kPatrolCmdCallA1 = 11;  // patrolA1Func, value

struct patrolItem {
  std::atomic<int32_t> busyflag{0};  // 1 while cb runs
  std::any id;
  corekit::Duration minInterval = 0;  // from the end of one run to the next
  patrolcb cb;
  corekit::Args args;
  corekit::SteadyTime lastExec;  // end of the last run; creation at first
};

class PatrolTask {
 public:
  PatrolTask();
  // Stops and joins the patrol thread.
  ~PatrolTask();
  PatrolTask(const PatrolTask&) = delete;
  PatrolTask& operator=(const PatrolTask&) = delete;

  // Starts the patrol thread unless it runs.
  void CheckStart();

  // The queuing operations return once the command is queued; it is
  // applied later on the patrol thread, in queue order. They fail with
  // "PatrolTask:push cmd chan timeout!" when the queue stayed full for
  // 1 s (the command is dropped). An id must be a comparable value
  // (corekit/any_key.h); another kind raises std::invalid_argument here.
  template <class... T>
  corekit::Error AddTask(std::any id, corekit::Duration minInterval, patrolcb cb, T&&... args) {
    return innerPushCmd(corekit::MakeArgs(kPatrolCmdAdd, CheckedID(std::move(id)), minInterval,
                                          std::move(cb),
                                          corekit::MakeArgs(std::forward<T>(args)...)));
  }
  corekit::Error DelTask(std::any id);
  corekit::Error AddTaskOnceA1(patrolA1Func fn, std::any value);
  // Queues the values as one command (the code first).
  corekit::Error innerPushCmd(corekit::Args cmd);

  // The pass period; REQUIRES: before CheckStart. Floored at 1 ms: a
  // period of 0 would spin.
  void ConfigTick(corekit::Duration tick) { tick_ = std::max(tick, corekit::Millisecond); }

 private:
  static std::any CheckedID(std::any id);
  void loop();
  void pass();
  void applyCmd(const corekit::Args& cmd);

  std::atomic<int32_t> startFlag{0};  // 1 while the patrol thread runs
  std::atomic<bool> stopping_{false};
  const corekit::Duration timeout = corekit::Second;
  corekit::Duration tick_ = 100 * corekit::Millisecond;
  BoundedChan<corekit::Args> cmdChan{1024};
  std::vector<std::unique_ptr<patrolItem>> lst;  // patrol thread only
  std::mutex thread_mu_;
  std::thread thread_;  // guarded by thread_mu_
};

std::shared_ptr<PatrolTask> NewPatrolTask();

// Makes sure the process-wide patrol task exists (started) and reports
// whether it does.
bool checkDefaultPatrol();
// The process-wide patrol task; raises corekit::Panic
// "DefaultPatrolTask创建失败!!!" when it cannot be had.
std::shared_ptr<PatrolTask> DefaultPatrolTask();

}  // namespace tasks
