/*
 * Drives the timing wheel mostly by hand, so that run times can be compared to the millisecond.
 * The fixture runs the wheel on a thread of its own, replaces the clock and the function that
 * executes tasks, and steps both clock and wheel from the test. Tasks leave lines in a log shared
 * under a mutex, which the tests take and compare. Further tests cover a wheel before its start
 * and after its end, one on real time, the slot arithmetic, and the polling wait counter.
 */
#include "hux/goutils/utils/time_wheel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/files_testing.h"
#include "corekit/format.h"
#include "corekit/time_layout.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/goutils/utils/time_wheel_resolution.h"

namespace utils {
namespace {

using corekit::Millisecond;
using corekit::Second;
using corekit::Time;

constexpr corekit::Duration kTick = 100 * Millisecond;

std::string Stamp(const Time& t) { return corekit::FormatTime(t, "hh:mi:ss.fff"); }

// A wheel driven by hand: the test clock stands 1 ms after each tick, as a
// wheel thread that takes a command just after a tick sees it. Due tasks
// run on the wheel thread and are logged as "<id>@<clock>".
class ManualWheelTest : public ::testing::Test {
 protected:
  // The manual tick and the logging executor are set before the loop thread enters Start, so the
  // first tick already uses both. After that tick the clock moves from 00.999 to 01.001, the time
  // from which the tests count.
  void SetUp() override {
    tw = NewTWEx(kTick, 1024);
    tw->ConfigManualTick();
    tw->ConfigExecTaskFunc([this](const TWTaskRecPtr& rec) {
      {
        // The log is written on the wheel thread and read by the test, hence the lock. It is
        // released before DoTask, so a task does not run with the mutex held.
        std::lock_guard lock(mu);
        log.push_back(rec->String() + "@" + Stamp(corekit::Now()));
      }
      rec->DoTask();
    });
    loop = std::thread([this] { tw->Start(); });
    ASSERT_TRUE(tw->ManualTick());  // the tick at 12:00:01.000
    clock.Advance(2 * Millisecond);
  }
  // The loop thread uses the fixture's log and mutex, so it must have ended before they are
  // destroyed. A std::thread that is still joinable when destroyed would also terminate the
  // process.
  void TearDown() override {
    tw->Stop();
    tw->WaitFor();
    loop.join();
  }

  // Moves clock and wheel on together, n ticks of 100 ms. Accepted adds return handles other than
  // 0, so removing handle 0 changes no task and serves as a barrier: commands queued earlier are
  // handled against the old time. Without it, an add could be placed from a clock that is already
  // one tick ahead.
  void Step(int n = 1) {
    for (int i = 0; i < n; i++) {
      // Adds are carried out later: before the clock moves, not after.
      tw->RemoveByHandle(0);
      clock.Advance(kTick);
      ASSERT_TRUE(tw->ManualTick());
    }
  }
  // Empties the log as it returns it, so a second call shows just the runs since the first.
  std::vector<std::string> TakeLog() {
    std::lock_guard lock(mu);
    return std::exchange(log, {});
  }
  // Answers true until the call numbered times, which answers false; the default of 1 << 30 is out
  // of reach here. The counter is held by reference and must outlive the runs.
  static std::function<bool()> Repeat(std::atomic<int>& calls, int times = 1 << 30) {
    return [&calls, times] { return ++calls < times; };
  }

  // Declared first and therefore destroyed last, after the wheel that reads the time. It starts 1
  // ms before a whole second, which puts the ticks on round tenths.
  corekit::ScopedTestClock clock{Time::Date(2024, 11, 3, 12, 0, 0, 999 * Millisecond, corekit::Zone::Local())};
  std::shared_ptr<TimeWheel> tw;
  std::thread loop;
  std::mutex mu;
  std::vector<std::string> log;
};

// All three early tasks share the tick at 01.101: "soon" is due at 01.051, less than a tick away,
// and "past" is moved on to the next tick with a notice.
TEST_F(ManualWheelTest, OneShotsDueWithinATickOrInThePastRunAtTheNextTick) {
  std::atomic<int> ran{0};
  auto once = [&] { ran++; };
  EXPECT_EQ(tw->AddTaskNextSlot("next", once), 1u);
  EXPECT_EQ(tw->AddTaskNextTime("soon", once, corekit::Now().Add(50 * Millisecond)), 2u);
  // The capture has to span the barrier below as well, because the notice may be written after the
  // add has been queued, on the wheel thread.
  testing::internal::CaptureStderr();
  EXPECT_EQ(tw->AddTaskNextTime("past", once, corekit::Now().Add(-Second)), 3u);
  tw->RemoveByHandle(0);  // returns once the commands before it are carried out
  std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_EQ(notice,
            "[时间轮]插入任务时间(2024-11-03 12:00:00.001)比当前时(2024-11-03 12:00:01.001)间更早, "
            "自动往后到下一个时间点触发(2024-11-03 12:00:01.101)\r\n");
  // Due at 01.251, which is 2.5 ticks ahead. The part tick is dropped, so it runs at 01.201, the
  // last tick before its due time.
  EXPECT_EQ(tw->AddTaskNextTime("later", once, corekit::Now().Add(250 * Millisecond)), 4u);
  Step();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"next@12:00:01.101", "soon@12:00:01.101", "past@12:00:01.101"}));
  Step(2);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"later@12:00:01.201"}));
  // Twenty more ticks show that a one-shot task is not armed again.
  Step(20);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(ran, 4);
}

// From 01.001 the boundary at 02.000 is 999 ms away, nine whole ticks, so the run falls at 01.901.
// The thirty steps end at 04.001 and cover three such boundaries.
TEST_F(ManualWheelTest, FixedIntervalRunsOncePerBoundaryInTheTickBeforeIt) {
  std::atomic<int> calls{0};
  ASSERT_NE(tw->AddTaskFixedInterval("sec", Second, Repeat(calls)), 0u);
  Step(30);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"sec@12:00:01.901", "sec@12:00:02.901", "sec@12:00:03.901"}));

  // A minute boundary.
  ASSERT_NE(tw->AddTaskFixedInterval("min", 60 * Second, Repeat(calls)), 0u);
  // 1200 ticks are two minutes, from 04.001 to 12:02:04.001, and so hold the boundaries 12:01:00
  // and 12:02:00. The "sec" task is still running, which is why its lines are filtered out below.
  Step(1200);
  std::vector<std::string> minutes;
  for (const auto& line : TakeLog()) {
    if (line.rfind("min@", 0) == 0) minutes.push_back(line);
  }
  EXPECT_EQ(minutes, (std::vector<std::string>{"min@12:00:59.901", "min@12:01:59.901"}));
}

// A zero start time counts from now, so "zero" first runs at 01.501. "past" keeps the grid of its
// old start: 59.751 plus three steps of 500 ms is 01.251, which runs at 01.201. "delay" first runs
// at 02.101, and its next run, 2 s on, lies beyond the 13 steps.
TEST_F(ManualWheelTest, IntervalTasksStartAsAskedAndReArmAfterEachRun) {
  std::atomic<int> calls{0};
  Time now = corekit::Now();
  ASSERT_NE(tw->AddTaskInterval("zero", Repeat(calls), 500 * Millisecond, Time()), 0u);
  ASSERT_NE(tw->AddTaskInterval("past", Repeat(calls), 500 * Millisecond, now.Add(-1250 * Millisecond)), 0u);
  ASSERT_NE(tw->AddTaskInterval("ahead", Repeat(calls), Second, now.Add(300 * Millisecond)), 0u);
  ASSERT_NE(tw->AddTaskAfterInterval("delay", Second, 2 * Second, Repeat(calls)), 0u);
  Step(13);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"past@12:00:01.201", "ahead@12:00:01.301", "zero@12:00:01.501",
                                                 "past@12:00:01.701", "zero@12:00:02.001", "delay@12:00:02.101",
                                                 "past@12:00:02.201", "ahead@12:00:02.301"}));
}

// Ten steps would leave room for five runs at 200 ms; the second call answers false and ends the
// series.
TEST_F(ManualWheelTest, RepeatingFunctionThatReturnsFalseIsNotCalledAgain) {
  std::atomic<int> calls{0};
  ASSERT_NE(tw->AddTaskInterval("twice", Repeat(calls, 2), 200 * Millisecond, Time()), 0u);
  Step(10);
  EXPECT_EQ(calls, 2);
  // The function ran before re-arming, so the false answer is seen there.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"twice@12:00:01.201", "twice@12:00:01.401"}));
}

// 102450 ms is one full turn of 1024 ticks plus 50 ms, so the task's slot is the one the wheel has
// just passed. It must not run after 1024 steps, at 43.401, but one tick later, at 43.501, and not
// a whole turn later.
TEST_F(ManualWheelTest, TaskDueInTheSlotJustScannedWaitsOneTickNotATurn) {
  std::atomic<int> ran{0};
  ASSERT_NE(tw->AddTaskNextTime("turn", [&] { ran++; }, corekit::Now().Add(102450 * Millisecond)), 0u);
  Step(1024);
  EXPECT_EQ(ran, 0);
  Step();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"turn@12:01:43.501"}));
}

// An id may belong to several tasks, and removing "a" takes out both the repeating and the
// one-shot one. The signed and the unsigned 5 are different ids although they print alike, so the
// "5" left in the log is the unsigned one. A handle names a single task: h1 goes and h2 stays.
TEST_F(ManualWheelTest, RemovalByIdOrHandle) {
  std::atomic<int> calls{0};
  ASSERT_NE(tw->AddTaskInterval("a", Repeat(calls), 200 * Millisecond, Time()), 0u);
  ASSERT_NE(tw->AddTaskNextTime("a", [] {}, corekit::Now().Add(300 * Millisecond)), 0u);
  ASSERT_NE(tw->AddTaskNextSlot(int64_t{5}, [] {}), 0u);
  ASSERT_NE(tw->AddTaskNextSlot(uint64_t{5}, [] {}), 0u);
  uint32_t h1 = tw->AddTaskNextSlot("h", [] {});
  uint32_t h2 = tw->AddTaskNextSlot("h", [] {});
  EXPECT_TRUE(tw->RemoveByID(std::string("a")));
  EXPECT_TRUE(tw->RemoveByID(int64_t{5}));
  // The counter starts at 1, so finding it at 0 below shows that the removal had been signalled by
  // the time the call returned.
  auto done = NewWaitWithTimeoutAdd1();
  EXPECT_TRUE(tw->RemoveByHandle(h1, done));
  EXPECT_EQ(done->Count(), 0);
  EXPECT_TRUE(tw->RemoveByHandleAndWait(h2 + 100));  // no such handle: nothing removed
  Step(5);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"5@12:00:01.101", "h@12:00:01.101"}));
  EXPECT_EQ(calls, 0);
}

// Four steps of 100 ms hold two runs at a 200 ms interval, so a count of 2 shows that the task was
// armed again after it threw.
TEST_F(ManualWheelTest, FailingTaskIsCaughtAndKeepsRepeating) {
  corekit::TempDir tmp;
  std::string saved = DumpDirectory();
  // The dump directory is shared by the whole process; the saved value is put back at the end so
  // that later tests write where they did before.
  SetDumpDirectory(tmp / "log/");
  std::atomic<int> calls{0};
  ASSERT_NE(tw->AddTaskInterval("fail", [&]() -> bool { throw corekit::Panic(corekit::Sprintf("run %d", ++calls)); },
                                200 * Millisecond, Time()),
            0u);
  testing::internal::CaptureStdout();
  Step(4);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls, 2);
  SetDumpDirectory(saved);
}

TEST_F(ManualWheelTest, RefusedIntervalsWriteTheirMessage) {
  std::atomic<int> calls{0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(tw->AddTaskInterval("x", Repeat(calls), 50 * Millisecond, Time()), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "interval must be > roll time[100ms]");
  testing::internal::CaptureStderr();
  // 500 ms is longer than the tick but shorter than a second, the lower limit that applies to
  // fixed intervals.
  EXPECT_EQ(tw->AddTaskFixedInterval("x", 500 * Millisecond, Repeat(calls)), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "interval must be > roll time[100ms] and a second");

  struct Row {
    corekit::Duration tick;
    const char* text;
  } rows[] = {{2 * corekit::Minute, "2m0s"}, {1500 * Millisecond, "1.5s"}, {250 * Millisecond, "250ms"},
              {corekit::Hour + 2 * Second, "1h0m2s"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    testing::internal::CaptureStderr();
    // One nanosecond below the tick is enough to be refused. These wheels are not started, so the
    // refusal does not depend on a wheel thread.
    EXPECT_EQ(NewTWEx(row.tick, 0)->AddTaskAfterInterval("x", 0, row.tick - 1, Repeat(calls)), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), corekit::Sprintf("interval must be > roll time[%s]", row.text));
  }
}

TEST(TimeWheel, CommandsBeforeStartAreQueuedAndAfterTheEndRefused) {
  corekit::ScopedTestClock clock(Time::Date(2024, 11, 3, 12, 0, 0, 999 * Millisecond, corekit::Zone::Local()));
  auto tw = NewTWEx(kTick, 1024);
  tw->ConfigManualTick();
  std::atomic<int> ran{0};
  // Returns its handle although no thread serves the wheel yet; the task then runs within the
  // first manual tick, before ManualTick returns.
  ASSERT_EQ(tw->AddTaskNextSlot("early", [&] { ran++; }), 1u);
  tw->ConfigExecTaskFunc([](const TWTaskRecPtr& rec) { rec->DoTask(); });
  std::thread loop([&] { tw->Start(); });
  ASSERT_TRUE(tw->ManualTick());
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(tw->IsActive());
  tw->Stop();
  tw->WaitFor();
  loop.join();
  EXPECT_FALSE(tw->IsActive());
  // No thread takes them any more: refused at once instead of waiting.
  EXPECT_EQ(tw->AddTaskNextSlot("late", [&] { ran++; }), 0u);
  EXPECT_FALSE(tw->RemoveByID(std::string("late")));
  EXPECT_FALSE(tw->RemoveByHandleAndWait(1));
  EXPECT_FALSE(tw->ManualTick());
}

TEST(TimeWheel, FailingTickEndsTheWheelThreadAndLaterCommandsAreRefused) {
  corekit::TempDir tmp;
  std::string saved = DumpDirectory();
  SetDumpDirectory(tmp / "log/");
  corekit::ScopedTestClock clock(Time::Date(2024, 11, 3, 12, 0, 0, 999 * Millisecond, corekit::Zone::Local()));
  auto tw = NewTWEx(kTick, 1024);
  tw->ConfigManualTick();
  tw->ConfigExecTaskFunc([](const TWTaskRecPtr&) { throw corekit::Panic("exec failed"); });
  testing::internal::CaptureStdout();
  // Start lets the failure out on this thread, and an exception that leaves a std::thread's
  // function ends the process, hence the catcher around it. WaitFor below must return even though
  // Stop was not called.
  std::thread loop([&] { CallWithPanicHandler([&] { tw->Start(); }); });
  tw->AddTaskNextSlot("x", [] {});
  tw->ManualTick();
  tw->WaitFor();
  loop.join();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(tw->IsActive());
  EXPECT_EQ(tw->AddTaskNextSlot("y", [] {}), 0u);
  SetDumpDirectory(saved);
}

TEST(TimeWheel, RealTicksRunTasksOnTheirOwnThreads) {
  auto tw = NewTWEx(10 * Millisecond, 1024);
  EXPECT_EQ(tw->RollTime(), 10 * Millisecond);
  StartFunc2([tw] { tw->Start(); });
  std::atomic<int> once{0};
  std::atomic<int> repeats{0};
  ASSERT_NE(tw->AddTaskNextTime("t", [&] { once++; }, corekit::Now().Add(30 * Millisecond)), 0u);
  ASSERT_NE(tw->AddTaskInterval("i", [&] { return ++repeats < 3; }, 20 * Millisecond, Time()), 0u);
  // The repeating function answers false on its third call, so the count stops at exactly 3 and
  // the equality can hold.
  EXPECT_TRUE(Eventually([&] { return once == 1 && repeats == 3; }));
  tw->Stop();
  tw->WaitFor();
}

TEST(TimeWheel, TickIsAtLeastTheTimerResolution) {
  EXPECT_EQ(NewTWEx(Millisecond, 7)->RollTime(), std::max(Millisecond, TimerResolution()));
  MeasureTimerResolution();
  // Sleeping until a deadline does not return before it, so ten periods take at least 20 ms and
  // their mean is at least 2 ms.
  EXPECT_GE(TimerResolution(), 2 * Millisecond);
  EXPECT_EQ(NewTWEx(Millisecond, 7)->RollTime(), TimerResolution());
}

// The slot is the index plus the whole ticks ahead, modulo 1024. From 1020, one second is ten
// ticks: 1030 wraps to slot 6 with no full turn. From 3, 205 s is 2050 ticks, two turns and two
// slots, which gives slot 5 and 2 revolutions.
TEST(TimeWheel, SlotAndGridArithmetic) {
  Time now = Time::Date(2024, 1, 1, 0, 0, 0, 0, corekit::Zone::UTC());
  struct Row {
    int64_t idx;
    corekit::Duration ahead;
    int64_t slot, revolutions;
  } rows[] = {{0, 0, 0, 0},          {5, 250 * Millisecond, 7, 0},
              {1020, Second, 6, 0},  {3, 102400 * Millisecond, 3, 1},
              {3, 205 * Second, 5, 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ahead);
    auto [slot, revolutions] = CalcuTWSlot(row.idx, 1024, now, now.Add(row.ahead), kTick);
    EXPECT_EQ(slot, row.slot);
    EXPECT_EQ(revolutions, row.revolutions);
  }
  try {
    CalcuTWSlot(0, 1024, now, now.Add(-Second), kTick);
    ADD_FAILURE() << "no failure";
  } catch (const corekit::Panic& p) {
    EXPECT_STREQ(p.what(), "next_t(2023-12-31 23:59:59 +0000 UTC) must after now time(2024-01-01 00:00:00 +0000 UTC)");
  }
  EXPECT_THROW(CalcuTWSlot(0, 1024, now, now, 0), corekit::Panic);

  // The result lies on the grid that starts at the first argument: 2.5 s rounds up to 3 s, exactly
  // 3 s stays, and no distance at all gives one full step.
  EXPECT_EQ(NextTime(now, now, Second), now.Add(Second));
  EXPECT_EQ(NextTime(now, now.Add(2500 * Millisecond), Second), now.Add(3 * Second));
  EXPECT_EQ(NextTime(now, now.Add(3 * Second), Second), now.Add(3 * Second));
  EXPECT_THROW(NextTime(now, now.Add(Second), 0), corekit::Panic);
}

TEST(WaitWithTimeout, PollsUntilZeroOrTimeOut) {
  EXPECT_TRUE(NewWaitWithTimeout()->WaitFor(0));
  auto w = NewWaitWithTimeoutAdd1();
  // The counter is looked at after 100 ms, still within the limit, and after 200 ms, when the wait
  // gives up.
  EXPECT_FALSE(w->WaitFor(150 * Millisecond));
  bool done = false;
  {
    // The waiter's scope closes before done is read, so the result is not looked at while the call
    // is still under way.
    BlockingCall waiter([&] { done = w->WaitFor(kEventuallyDuration); });
    EXPECT_TRUE(waiter.Blocked());
    w->Done();
  }
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace utils
