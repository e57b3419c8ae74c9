// TimeWheel: a hashed timing wheel of 1024 slots driven by one thread.
//
// Tasks are keyed by an id of any comparable type (corekit/any_key.h), run
// once or repeat (plain interval, interval boundaries counted in whole
// seconds from 1970, once a day), and are removed by id or by the handle
// their Add call returned. Each tick scans one slot; a task runs at the tick
// that scans its slot after its revolutions are used up, which is within
// two ticks before its due time. Due tasks are handed to the wheel's
// execution function (one new thread per task by default).
//
// Only the wheel thread touches the slots; other threads hand it commands
// through a bounded queue, in order: an Add returns once its command is
// queued, a Remove once it has been carried out (from then on the removed
// tasks do not run). Before the loop runs, commands are queued without
// waiting; once its thread has ended (Stop, or a failure) they are
// refused: Add calls return 0, Remove calls false.
// Thread-safe. The execution function and re-arming run on the wheel
// thread; commands they hand to their own wheel are queued, not awaited.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corekit/time.h"
#include "hux/goutils/utils/dlinklist.h"
#include "hux/goutils/utils/wait_counter.h"

namespace utils {

// One scheduled task.
struct TWTaskRec {
  uint32_t handle = 0;
  std::any id;
  int64_t n = 0;  // whole revolutions still to wait
  // std::function<void()> (one-shot) or std::function<bool()> (repeating);
  // a value of any other type is never called.
  std::any cb;
  // Re-arms a repeating task; set only for repeating kinds.
  std::function<void(const std::shared_ptr<TWTaskRec>&)> aftercall;
  int64_t info_idx = 0;               // the slot it was last placed in
  std::atomic<int32_t> breakflag{0};  // 1 once a repeating function returned false
  // The wheel's hold on the record while it sits in a slot; wheel thread only.
  std::shared_ptr<TWTaskRec> slotRef;

  // Calls the function under the toolkit's catcher unless breakflag is set;
  // a repeating function that returns false sets it.
  void DoTask();
  // The id in its %v text.
  std::string String() const;
};
using TWTaskRecPtr = std::shared_ptr<TWTaskRec>;

// How a due task is run; called on the wheel thread.
using ExecTaskFunc = std::function<void(const TWTaskRecPtr& task)>;

// Starts a new thread that runs the task's DoTask.
void Func_ExecTask_ASync(const TWTaskRecPtr& task);

class TimeWheel : public std::enable_shared_from_this<TimeWheel> {
 public:
  static constexpr uint16_t kSlotNum = 1024;
  static constexpr size_t kMaxPendingCmds = 8192;

  // REQUIRES: tick > 0. Use NewTWEx.
  explicit TimeWheel(corekit::Duration tick);
  ~TimeWheel();
  TimeWheel(const TimeWheel&) = delete;
  TimeWheel& operator=(const TimeWheel&) = delete;

  // Runs the wheel loop on the calling thread until Stop: waits for the
  // next whole second, then handles ticks and commands. A failure in the
  // tick handler ends the loop (the wheel is marked inactive first) and
  // goes on to the caller. A Start while the loop runs returns at once.
  void Start();
  // Hands over the stop command.
  void Stop();
  // Waits until the wheel thread has ended (at once on the wheel thread).
  void WaitFor();
  // none: one new thread per due task.
  TimeWheel& ConfigExecTaskFunc(ExecTaskFunc fn);

  // Each returns the new handle (from 1, wrapping), 0 when refused.
  uint32_t AddTaskNextSlot(std::any id, std::function<void()> fn);
  // The zero time: the next tick.
  uint32_t AddTaskNextTime(std::any id, std::function<void()> fn, const corekit::Time& t);
  // First at start (the zero time: one interval after the command is taken;
  // in the past: the next point of the start + k * interval grid), then
  // every interval after each run. Refused when interval < tick.
  uint32_t AddTaskInterval(std::any id, std::function<bool()> fn, corekit::Duration interval,
                           const corekit::Time& start);
  // First after tick + delay, then every interval. Refused when interval < tick.
  uint32_t AddTaskAfterInterval(std::any id, corekit::Duration delay, corekit::Duration interval,
                                std::function<bool()> fn);
  // Once per interval boundary. Refused when interval < 1 s or < tick.
  uint32_t AddTaskFixedInterval(std::any id, corekit::Duration interval, std::function<bool()> fn);
  // Every 24 h from t.
  uint32_t AddTaskEveryDayTime(std::any id, std::function<bool()> fn, const corekit::Time& t);

  // Remove every task of the id (same type and value) / handle, then count
  // done down when given. false when refused.
  bool RemoveByID(std::any id, std::shared_ptr<WaitWithTimeout> done = nullptr);
  bool RemoveByHandle(uint32_t handle, std::shared_ptr<WaitWithTimeout> done = nullptr);
  // Returns after the removal (after queuing it when called on the wheel
  // thread or before the loop runs).
  bool RemoveByHandleAndWait(uint32_t handle);

  corekit::Duration RollTime() const { return rollt; }
  // While the wheel thread runs its loop.
  bool IsActive() const { return activeflag.load() == 1; }

  // Tests: ticks come only from ManualTick, not from the wheel's clock.
  // REQUIRES: before Start.
  void ConfigManualTick();
  // Tests: hands one tick to the running wheel and returns once it and
  // every command queued meanwhile have been carried out.
  bool ManualTick();

 private:
  enum CmdKind : int {
    kOnce = 0,
    kInterval = 1,
    kFixed = 2,
    kRemoveID = 10,
    kRemoveHandle = 11,
    kStop = -1,
    kTick = -2,
  };
  struct Command {
    CmdKind kind = kStop;
    TWTaskRecPtr rec;
    corekit::Time when;  // due or start time
    corekit::Duration interval = 0;
    bool hasDelay = false;
    corekit::Duration delay = 0;
    std::any id;
    uint32_t handle = 0;
    std::shared_ptr<WaitWithTimeout> done;
  };
  enum class State { kIdle, kStarting, kRunning, kEnded };

  static Command command(CmdKind kind, corekit::Duration interval);
  TWTaskRecPtr newRec(std::any id, std::any cb);
  uint32_t addTask(Command cmd, std::any id, std::any cb);
  // Writes the refusal of a too short interval; returns 0.
  uint32_t refuseInterval(const char* suffix) const;
  enum class Wait { kQueued, kHandled, kAllHandled };
  // Queues the command (waiting for room while kMaxPendingCmds are queued)
  // and, as asked, waits until it or every queued command has been carried
  // out; never on the wheel thread or before the loop runs. false when
  // refused.
  bool innerPushCmd(Command cmd, Wait wait);
  bool onWheelThread() const;
  void loop();
  void endLoop();
  void carryOut(Command& cmd);
  void onTick();
  void dispatch(const TWTaskRecPtr& rec);
  // now: the current time, read once by the caller.
  void insertTask(const TWTaskRecPtr& rec, const corekit::Time& due, const corekit::Time& now);
  void insertNextSlot(const TWTaskRecPtr& rec);
  void appendTo(int64_t slot, const TWTaskRecPtr& rec);
  void removeIf(const std::function<bool(const TWTaskRec&)>& match);
  void armInterval(const TWTaskRecPtr& rec, corekit::Duration interval);
  void armFixed(const TWTaskRecPtr& rec, corekit::Duration interval);

  std::atomic<uint32_t> handlecnt{0};
  const uint16_t slotNum = kSlotNum;
  uint16_t slotIdx = 0;                            // wheel thread only
  std::vector<std::unique_ptr<DLinklist>> slots;  // wheel thread only
  const corekit::Duration rollt;
  std::atomic<uint8_t> activeflag{0};

  mutable std::mutex mu_;
  std::condition_variable wake_;     // a command or a manual tick arrived
  std::condition_variable handled_;  // a command was carried out, or the loop ended
  State state_ = State::kIdle;       // guarded by mu_
  bool manualTick_ = false;          // guarded by mu_
  std::deque<std::pair<uint64_t, Command>> cmdChan;  // guarded by mu_
  uint64_t lastSeq_ = 0;                           // guarded by mu_
  uint64_t handledSeq_ = 0;                        // guarded by mu_
  int32_t cw = 0;                                  // guarded by mu_: running wheel threads
  std::thread::id loopThread_;                     // guarded by mu_
  ExecTaskFunc exec_task_cb = Func_ExecTask_ASync;  // guarded by mu_
  std::chrono::steady_clock::time_point nextTick_;  // wheel thread only
};

// A wheel not yet running: tick raised to at least TimerResolution(),
// always 1024 slots (the slot count is ignored), one new thread per task.
std::shared_ptr<TimeWheel> NewTWEx(corekit::Duration tick, int64_t slotNum);

// (slot, revolutions) of a task due at next: steps = (next - now) / tick,
// slot = (slotIdx + steps) mod slotNum, revolutions = steps div slotNum.
// A next before now, or a zero tick or slot count, raises corekit::Panic.
std::pair<int64_t, int64_t> CalcuTWSlot(int64_t slotIdx, int64_t slotNum, const corekit::Time& now,
                                        const corekit::Time& next, corekit::Duration tick);
// The first point of the grid t + k * interval not before now (t + interval
// when now is t). REQUIRES: t not after now; a zero interval raises
// corekit::Panic.
corekit::Time NextTime(const corekit::Time& t, const corekit::Time& now, corekit::Duration interval);
// Sleeps until the next whole second of corekit::Now().
void WaitForStartOfNextSecond();

}  // namespace utils
