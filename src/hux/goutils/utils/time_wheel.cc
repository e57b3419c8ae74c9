/*
 * Runs tasks at set times from a ring of slots that one thread steps through. Add and Remove calls
 * become numbered commands that innerPushCmd puts into cmdChan; loop, running inside Start, takes
 * either a due tick or the oldest command. Commands place records in slots or take them out, while
 * onTick collects the due ones, hands them to the execution function and lets aftercall put
 * repeating ones back. The mutex mu_ guards the queue, the state and the sequence numbers; slots
 * and slotIdx need no lock because the running loop's thread alone works on them.
 */
#include "hux/goutils/utils/time_wheel.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "corekit/any_key.h"
#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/goutils/utils/time_wheel_resolution.h"

namespace utils {
namespace {

using corekit::Duration;
using corekit::Time;

void WriteStderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Slot nodes hold a plain pointer (no allocation for the value); the
// record's slotRef owns it while it sits in the slot.
TWTaskRec* RecOf(const std::any& value) { return *std::any_cast<TWTaskRec*>(&value); }

[[noreturn]] void DivideByZero() { throw corekit::Panic("runtime error: integer divide by zero"); }

// The largest fitting units with the fraction kept: "100ms", "1.5s", "2m0s".
std::string RollTimeText(Duration d) {
  if (d > -corekit::Second && d < corekit::Second) return DurationStr(d);
  // Negated as unsigned, so the most negative duration has a magnitude too. 90.5 s gives whole 90
  // and digits 500000000, cut to 5: 1m30.5s.
  uint64_t u = d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  uint64_t whole = u / corekit::Second;
  std::string text = std::to_string(whole % 60);
  if (uint64_t frac = u % corekit::Second; frac != 0) {
    std::string digits = corekit::Sprintf("%09d", frac);
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  text += "s";
  if (whole >= 60) {
    text = std::to_string(whole / 60 % 60) + "m" + text;
    if (whole >= 3600) text = std::to_string(whole / 3600) + "h" + text;
  }
  return d < 0 ? "-" + text : text;
}

}  // namespace

// A repeating record may be back in a slot before its function returns false; the flag then turns
// its next run into a no-op and stops aftercall from placing it again.
void TWTaskRec::DoTask() {
  if (breakflag.load() == 1) return;
  if (const auto* once = std::any_cast<std::function<void()>>(&cb)) {
    if (*once) CallWithPanicHandler(*once);
  } else if (const auto* repeat = std::any_cast<std::function<bool()>>(&cb)) {
    bool again = true;  // a failing function keeps repeating
    if (*repeat) CallWithPanicHandler([&] { again = (*repeat)(); });
    if (!again) breakflag.store(1);
  }
}

std::string TWTaskRec::String() const { return corekit::FormatValue(id); }

void Func_ExecTask_ASync(const TWTaskRecPtr& task) {
  StartFunc2([task] { task->DoTask(); });
}

// Steps are rounded down. From slot 1000 of 1024, 3 s at a 100 ms tick is 30 steps: slot 1030 %
// 1024 = 6, no revolutions; 1054 steps reach the same slot with 1 revolution.
std::pair<int64_t, int64_t> CalcuTWSlot(int64_t slotIdx, int64_t slotNum, const Time& now, const Time& next,
                                        Duration tick) {
  if (next.Before(now)) {
    throw corekit::Panic(
        std::any(corekit::Sprintf("next_t(%s) must after now time(%s)", next.String(), now.String())));
  }
  if (tick == 0 || slotNum == 0) DivideByZero();
  int64_t steps = next.Sub(now) / tick;
  return {(slotIdx + steps) % slotNum, steps / slotNum};
}

// With t at 0 s and an interval of 10 s, a now of 25 s gives k = 2 with a remainder, hence 30 s; a
// now of 20 s gives 20 s itself.
Time NextTime(const Time& t, const Time& now, Duration interval) {
  if (now.Equal(t)) return t.Add(interval);
  if (interval == 0) DivideByZero();
  Duration d = now.Sub(t);
  int64_t k = d / interval;
  return t.Add((d % interval > 0 ? k + 1 : k) * interval);
}

void WaitForStartOfNextSecond() {
  Time now = corekit::Now();
  Duration wait = FixintervalOffsetTime(now, corekit::Second, 1).Sub(now);
  if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
}

std::shared_ptr<TimeWheel> NewTWEx(Duration tick, int64_t) {
  return std::make_shared<TimeWheel>(std::max(tick, TimerResolution()));
}

TimeWheel::TimeWheel(Duration tick) : rollt(tick) {
  slots.reserve(slotNum);
  for (int i = 0; i < slotNum; i++) slots.push_back(std::make_unique<DLinklist>());
}

// A record in a slot owns itself through slotRef, so freeing the lists alone would leak it;
// removing every record breaks these cycles.
TimeWheel::~TimeWheel() {
  removeIf([](const TWTaskRec&) { return true; });
}

TimeWheel& TimeWheel::ConfigExecTaskFunc(ExecTaskFunc fn) {
  std::lock_guard lock(mu_);
  exec_task_cb = std::move(fn);
  return *this;
}

void TimeWheel::ConfigManualTick() {
  std::lock_guard lock(mu_);
  manualTick_ = true;
}

// ---- handing commands over ----

bool TimeWheel::onWheelThread() const { return loopThread_ == std::this_thread::get_id(); }

// The number is drawn and the command queued under one hold of mu_, so queue order is number order
// and handledSeq_ >= seq means this command and those before it are done.
bool TimeWheel::innerPushCmd(Command cmd, Wait wait) {
  std::unique_lock lock(mu_);
  // A test's tick waits for the loop to run; a wheel never started gives up.
  if (wait == Wait::kAllHandled) {
    handled_.wait_for(lock, std::chrono::seconds(10),
                      [&] { return state_ == State::kRunning || state_ == State::kEnded; });
  }
  // Before the loop runs, and on the wheel thread itself, waiting would
  // wait for a thread that cannot take the command yet.
  auto canWait = [&] { return state_ == State::kRunning && !onWheelThread(); };
  // The limit binds only while the loop runs, and only callers off the wheel thread; others may
  // push the queue past it.
  if (canWait()) {
    handled_.wait(lock, [&] { return cmdChan.size() < kMaxPendingCmds || state_ == State::kEnded; });
  }
  if (state_ == State::kEnded) return false;
  uint64_t seq = ++lastSeq_;
  cmdChan.emplace_back(seq, std::move(cmd));
  const bool waiting = wait != Wait::kQueued && canWait();
  // Woken after the unlock, the wheel thread does not block on mu_ at once.
  lock.unlock();
  wake_.notify_one();
  if (!waiting) return true;
  lock.lock();
  // lastSeq_ is read afresh at each wake, so kAllHandled also waits for commands queued after this
  // one.
  handled_.wait(lock, [&] {
    return handledSeq_ >= (wait == Wait::kAllHandled ? lastSeq_ : seq) || state_ == State::kEnded;
  });
  return handledSeq_ >= seq;
}

TWTaskRecPtr TimeWheel::newRec(std::any id, std::any cb) {
  auto rec = std::make_shared<TWTaskRec>();
  rec->handle = handlecnt.fetch_add(1) + 1;
  // RemoveByID passes its id through the same call, so AnyEqual compares ids in one form.
  rec->id = corekit::CanonicalAny(std::move(id));
  rec->cb = std::move(cb);
  return rec;
}

uint32_t TimeWheel::addTask(Command cmd, std::any id, std::any cb) {
  cmd.rec = newRec(std::move(id), std::move(cb));
  uint32_t handle = cmd.rec->handle;
  return innerPushCmd(std::move(cmd), Wait::kQueued) ? handle : 0;
}

uint32_t TimeWheel::refuseInterval(const char* suffix) const {
  WriteStderr(corekit::Sprintf("interval must be > roll time[%s]%s", RollTimeText(rollt), suffix));
  return 0;
}

TimeWheel::Command TimeWheel::command(CmdKind kind, Duration interval) {
  Command cmd;
  cmd.kind = kind;
  cmd.interval = interval;
  return cmd;
}

uint32_t TimeWheel::AddTaskNextSlot(std::any id, std::function<void()> fn) {
  return AddTaskNextTime(std::move(id), std::move(fn), Time());
}

uint32_t TimeWheel::AddTaskNextTime(std::any id, std::function<void()> fn, const Time& t) {
  Command cmd = command(kOnce, 0);
  cmd.when = t;
  return addTask(std::move(cmd), std::move(id), std::move(fn));
}

uint32_t TimeWheel::AddTaskInterval(std::any id, std::function<bool()> fn, Duration interval, const Time& start) {
  if (interval < rollt) return refuseInterval("");
  Command cmd = command(kInterval, interval);
  cmd.when = start;
  return addTask(std::move(cmd), std::move(id), std::move(fn));
}

uint32_t TimeWheel::AddTaskAfterInterval(std::any id, Duration delay, Duration interval, std::function<bool()> fn) {
  if (interval < rollt) return refuseInterval("");
  Command cmd = command(kInterval, interval);
  // Marks the delay as given, since 0 is a valid one. It counts from when the wheel thread takes
  // the command, not from this call.
  cmd.hasDelay = true;
  cmd.delay = delay;
  return addTask(std::move(cmd), std::move(id), std::move(fn));
}

uint32_t TimeWheel::AddTaskFixedInterval(std::any id, Duration interval, std::function<bool()> fn) {
  if (interval < corekit::Second || interval < rollt) return refuseInterval(" and a second");
  return addTask(command(kFixed, interval), std::move(id), std::move(fn));
}

// A start of 08:00 yesterday, taken at 09:00 today, is 25 h back, so the first run is due 48 h
// after it, at 08:00 tomorrow.
uint32_t TimeWheel::AddTaskEveryDayTime(std::any id, std::function<bool()> fn, const Time& t) {
  return AddTaskInterval(std::move(id), std::move(fn), 24 * corekit::Hour, t);
}

// When this returns false, done has not been counted down, so the result must be checked before
// waiting on it.
bool TimeWheel::RemoveByID(std::any id, std::shared_ptr<WaitWithTimeout> done) {
  Command cmd = command(kRemoveID, 0);
  cmd.id = corekit::CanonicalAny(std::move(id));
  cmd.done = std::move(done);
  return innerPushCmd(std::move(cmd), Wait::kHandled);
}

bool TimeWheel::RemoveByHandle(uint32_t handle, std::shared_ptr<WaitWithTimeout> done) {
  Command cmd = command(kRemoveHandle, 0);
  cmd.handle = handle;
  cmd.done = std::move(done);
  return innerPushCmd(std::move(cmd), Wait::kHandled);
}

// Handing over already waits until the removal is carried out.
bool TimeWheel::RemoveByHandleAndWait(uint32_t handle) { return RemoveByHandle(handle, NewWaitWithTimeoutAdd1()); }

// A default Command has kind kStop. It takes its turn in the queue, so earlier commands are still
// carried out; WaitFor waits for the end itself.
void TimeWheel::Stop() { innerPushCmd(Command{}, Wait::kQueued); }

bool TimeWheel::ManualTick() { return innerPushCmd(command(kTick, 0), Wait::kAllHandled); }

void TimeWheel::WaitFor() {
  std::unique_lock lock(mu_);
  if (onWheelThread()) return;
  handled_.wait(lock, [&] { return cw == 0; });
}

// ---- the wheel thread ----

void TimeWheel::Start() {
  {
    std::lock_guard lock(mu_);
    // Checked and set under one lock, so two callers cannot both become the wheel thread. An ended
    // wheel may start again, with the tasks still in its slots.
    if (state_ == State::kStarting || state_ == State::kRunning) return;
    state_ = State::kStarting;
    loopThread_ = std::this_thread::get_id();
    cw++;
  }
  activeflag.store(1);
  // Also on the way out of a failing tick.
  struct End {
    TimeWheel* wheel;
    ~End() { wheel->endLoop(); }
  } end{this};
  WaitForStartOfNextSecond();
  // Ticks follow the steady clock, so a change of the wall clock does not move them.
  nextTick_ = std::chrono::steady_clock::now() + std::chrono::nanoseconds(rollt);
  {
    std::lock_guard lock(mu_);
    state_ = State::kRunning;
    handled_.notify_all();
  }
  loop();
}

void TimeWheel::endLoop() {
  activeflag.store(0);
  std::lock_guard lock(mu_);
  state_ = State::kEnded;
  cw--;
  cmdChan.clear();  // their senders are refused
  loopThread_ = std::thread::id();
  handled_.notify_all();
}

void TimeWheel::loop() {
  const auto tick = std::chrono::nanoseconds(rollt);
  for (;;) {
    std::pair<uint64_t, Command> item;
    bool ticked = false;
    {
      // The lock covers only the choice of work. Ticks and commands run without it, so callers can
      // go on queuing and onTick can take mu_ itself.
      std::unique_lock lock(mu_);
      for (;;) {
        if (!manualTick_) {
          auto now = std::chrono::steady_clock::now();
          // Steps stay on the tick grid: 250 ms late at a 100 ms tick, nextTick_ moves by 100 * (2
          // + 1) = 300 ms, to 50 ms from now.
          if (now >= nextTick_) {
            // At most one pending tick: ticks missed while busy are lost.
            nextTick_ += tick * ((now - nextTick_) / tick + 1);
            ticked = true;
            break;
          }
        }
        if (!cmdChan.empty()) {
          item = std::move(cmdChan.front());
          cmdChan.pop_front();
          break;
        }
        if (manualTick_) {
          wake_.wait(lock);  // commands (Stop among them) wake it
        } else {
          wake_.wait_until(lock, nextTick_);
        }
      }
    }
    if (ticked) {
      onTick();
      continue;
    }
    Command& cmd = item.second;
    if (cmd.kind == kTick) {
      onTick();  // a failing tick ends the wheel thread
    } else if (cmd.kind != kStop) {
      // A failing command ends that command only.
      CallWithPanicHandler([&] { carryOut(cmd); });
    }
    {
      std::lock_guard lock(mu_);
      // Set only after the work, for this is what waiting senders compare with. A tick that throws
      // never gets here, so its ManualTick returns false.
      handledSeq_ = item.first;
    }
    handled_.notify_all();
    if (cmd.kind == kStop) return;
  }
}

void TimeWheel::carryOut(Command& cmd) {
  switch (cmd.kind) {
    case kOnce:
      if (cmd.when.IsZero()) {
        insertNextSlot(cmd.rec);
      } else {
        insertTask(cmd.rec, cmd.when, corekit::Now());
      }
      break;
    case kInterval: {
      armInterval(cmd.rec, cmd.interval);
      Time now = corekit::Now();
      Time first;
      if (cmd.hasDelay) {
        first = now.Add(rollt + cmd.delay);
      } else if (TimeIsUnixZero(cmd.when)) {
        first = now.Add(cmd.interval);
      } else if (cmd.when.After(now)) {
        first = cmd.when;
      } else {
        first = NextTime(cmd.when, now, cmd.interval);
      }
      insertTask(cmd.rec, first, now);
      break;
    }
    case kFixed: {
      armFixed(cmd.rec, cmd.interval);
      Time now = corekit::Now();
      insertTask(cmd.rec, FixintervalOffsetTime(now.Add(rollt), cmd.interval, 1), now);
      break;
    }
    case kRemoveID:
      removeIf([&](const TWTaskRec& rec) { return corekit::AnyEqual(rec.id, cmd.id); });
      if (cmd.done) cmd.done->Done();
      break;
    case kRemoveHandle:
      removeIf([&](const TWTaskRec& rec) { return rec.handle == cmd.handle; });
      if (cmd.done) cmd.done->Done();
      break;
    case kStop:
    case kTick:
      break;
  }
}

// aftercall is handed the record instead of capturing it, which would make the record own itself
// for good. The next time counts from this dispatch, not from the previous due time.
void TimeWheel::armInterval(const TWTaskRecPtr& rec, Duration interval) {
  rec->aftercall = [this, interval](const TWTaskRecPtr& r) {
    if (activeflag.load() != 1 || r->breakflag.load() != 0) return;
    Time now = corekit::Now();
    insertTask(r, now.Add(interval), now);
  };
}

void TimeWheel::armFixed(const TWTaskRecPtr& rec, Duration interval) {
  rec->aftercall = [this, interval](const TWTaskRecPtr& r) {
    if (activeflag.load() != 1 || r->breakflag.load() != 0) return;
    Time now = corekit::Now();
    // A run can come shortly before its boundary, so the search starts further ahead to avoid
    // finding that boundary again: after a run at 19.9 s with a 10 s interval, it starts from 20.9
    // s and gives 30 s.
    insertTask(r, FixintervalOffsetTime(now.Add(std::max(rollt, corekit::Second)), interval, 1), now);
  };
}

void TimeWheel::onTick() {
  slotIdx = static_cast<uint16_t>((slotIdx + 1) % slotNum);
  std::vector<TWTaskRecPtr> due;
  slots[slotIdx]->RangeEx(
      [&](int64_t, const std::any& value, bool& remove) {
        TWTaskRec* rec = RecOf(value);
        // A record with n = 2 is passed over twice and runs on the third scan.
        if (rec->n > 0) {
          rec->n--;
        } else {
          remove = true;
          // due takes over the record's hold on itself and keeps it alive once its node is gone.
          due.push_back(std::move(rec->slotRef));
        }
        return true;
      },
      [](const DLinkNodePtr& node) { node->release2Pool(); });
  if (due.empty()) return;
  ExecTaskFunc exec;
  {
    std::lock_guard lock(mu_);
    // Copied so that exec runs without mu_, which its calls back into the wheel lock.
    exec = exec_task_cb;
  }
  // Done after the scan, since re-arming appends to slots. A removal asked for by exec stays
  // queued until this tick ends, when a re-armed record is back in a slot and can be found.
  for (const auto& rec : due) {
    if (exec) {
      exec(rec);
    } else {
      Func_ExecTask_ASync(rec);
    }
    // Re-armed right after dispatch, before the task has necessarily run.
    if (rec->aftercall) rec->aftercall(rec);
  }
}

void TimeWheel::appendTo(int64_t slot, const TWTaskRecPtr& rec) {
  rec->info_idx = slot;
  // This self-reference keeps the record alive in the slot; whatever takes the node out must move
  // it away, as onTick and removeIf do.
  rec->slotRef = rec;
  DLinkNodePtr node = NewDlinknodeFromPool();
  node->Value = rec.get();
  slots[static_cast<size_t>(slot)]->Append(node);
}

void TimeWheel::insertNextSlot(const TWTaskRecPtr& rec) {
  rec->n = 0;
  appendTo((slotIdx + 1) % slotNum, rec);
}

void TimeWheel::insertTask(const TWTaskRecPtr& rec, const Time& due, const Time& now) {
  Time target = due;
  if (!due.After(now)) {
    target = NextTime(now, now, rollt);
    WriteStderr(corekit::Sprintf("[时间轮]插入任务时间(%s)比当前时(%s)间更早, 自动往后到下一个时间点触发(%s)\r\n",
                                 DateTimeString3(due), DateTimeString3(now), DateTimeString3(target)));
  }
  int64_t slot = 0;
  int64_t revolutions = 0;
  try {
    // At exactly 1024 steps the slot is the current one with 1 revolution. Moved to the next slot,
    // the record uses that up at tick 1 and runs at tick 1025; left in place it would wait until
    // tick 2048.
    std::tie(slot, revolutions) = CalcuTWSlot(slotIdx, slotNum, now, target, rollt);
    // The slot just scanned comes round again only after a whole turn.
    if (slot == slotIdx) slot = slotIdx + 1;
    if (slot == slotNum) slot = 0;
    rec->n = revolutions;
    appendTo(slot, rec);
  } catch (...) {
    corekit::Panic failure = corekit::Panic::FromCurrentException();
    std::string text = corekit::Sprintf("[TimeWheel-insertTask]idx:%d, nc:%d, err:%v\n", slot, revolutions,
                                        failure.Value());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

void TimeWheel::removeIf(const std::function<bool(const TWTaskRec&)>& match) {
  const DLinklist::VisitorEx visit = [&](int64_t, const std::any& value, bool& remove) {
    remove = match(*RecOf(value));
    return true;
  };
  const DLinklist::RemovedFunc removed = [](const DLinkNodePtr& node) {
    // Moved to a local, the hold ends as the callback returns, after the node has been read and
    // released.
    TWTaskRecPtr leaving = std::move(RecOf(node->Value)->slotRef);
    node->release2Pool();
  };
  for (auto& slot : slots) {
    if (slot->Count() > 0) slot->RangeEx(visit, removed);
  }
}

}  // namespace utils
