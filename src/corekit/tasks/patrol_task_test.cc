#include "corekit/tasks/patrol_task.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/tasks/test_waits.h"

namespace tasks {
namespace {

using corekit::Millisecond;
using corekit::Second;

// A patrol task with a 5 ms tick under a test clock, and an entry that
// counts passes so that a test can let a few passes go by.
class PatrolTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    patrol = NewPatrolTask();
    patrol->ConfigTick(5 * Millisecond);
    patrol->CheckStart();
    ASSERT_FALSE(patrol->AddTask(std::string("pass-counter"), 0,
                                 [this](const std::any&, const corekit::Args&) { passes++; }));
  }

  // Returns after at least n further passes.
  void LetPassesGo(int n = 3) {
    const int64_t start = passes.load();
    ASSERT_TRUE(Eventually([&] { return passes.load() >= start + n + 1; }));
  }

  // Runs fn on the patrol thread and waits for it: every command queued
  // before has been applied when this returns.
  void Sync() {
    auto done = std::make_shared<std::promise<void>>();  // held by the call too, should the wait give up
    ASSERT_FALSE(patrol->AddTaskOnceA1([done](const std::any&) { done->set_value(); }, {}));
    ASSERT_EQ(done->get_future().wait_for(kEventually), std::future_status::ready);
  }

  corekit::ScopedTestClock clock;
  std::atomic<int64_t> passes{0};
  std::shared_ptr<PatrolTask> patrol;
};

TEST_F(PatrolTaskTest, IntervalCountsFromTheEndOfThePreviousRun) {
  std::atomic<int> runs{0};
  std::vector<std::string> seen;  // patrol thread only until the entry is gone
  ASSERT_FALSE(patrol->AddTask(
      int64_t{7}, 10 * Second,
      [&](const std::any& id, const corekit::Args& args) {
        seen.push_back(corekit::Sprintf("%v/%v/%v", id, args.at(0), args.at(1)));
        clock.Advance(3 * Second);  // the run itself takes 3 s
        runs++;
      },
      "a", 2));
  Sync();
  LetPassesGo();
  EXPECT_EQ(runs.load(), 0) << "a new entry waits one interval before its first run";

  clock.Advance(10 * Second);
  ASSERT_TRUE(Eventually([&] { return runs.load() == 1; }));
  clock.Advance(9 * Second);
  LetPassesGo();
  EXPECT_EQ(runs.load(), 1) << "9 s after the end of a 3 s run";
  clock.Advance(1 * Second);
  ASSERT_TRUE(Eventually([&] { return runs.load() == 2; }));
  ASSERT_FALSE(patrol->DelTask(int64_t{7}));
  Sync();
  EXPECT_EQ(seen, (std::vector<std::string>{"7/a/2", "7/a/2"}));
}

TEST_F(PatrolTaskTest, SecondAddReplacesCallbackAndKeepsTheDueTime) {
  std::atomic<int> first{0}, second{0};
  ASSERT_FALSE(patrol->AddTask(std::string("job"), 10 * Second,
                               [&](const std::any&, const corekit::Args&) { first++; }));
  Sync();
  clock.Advance(6 * Second);
  ASSERT_FALSE(patrol->AddTask(std::string("job"), 10 * Second,
                               [&](const std::any&, const corekit::Args&) { second++; }));
  Sync();
  clock.Advance(4 * Second);  // due 10 s after the first add, not after the second
  ASSERT_TRUE(Eventually([&] { return second.load() == 1; }));
  LetPassesGo();
  EXPECT_EQ(first.load(), 0);
  EXPECT_EQ(second.load(), 1) << "one entry for the id";
}

TEST_F(PatrolTaskTest, ZeroIntervalRunsEveryPassAndDeleteStopsIt) {
  std::atomic<int> runs{0};
  ASSERT_FALSE(patrol->DelTask(std::string("never added")));
  ASSERT_FALSE(patrol->AddTask(std::string("z"), 0, [&](const std::any&, const corekit::Args&) { runs++; }));
  ASSERT_TRUE(Eventually([&] { return runs.load() >= 3; }));
  ASSERT_FALSE(patrol->DelTask(std::string("z")));
  Sync();
  const int after = runs.load();
  LetPassesGo();
  EXPECT_EQ(runs.load(), after);
}

TEST_F(PatrolTaskTest, FailingEntryIsRetriedNextPassAndOthersGoOn) {
  std::atomic<int> failures{0}, tries{0}, good{0};
  corekit::SetPanicHook([&](const corekit::Panic&, const corekit::Args&) { failures++; });
  ASSERT_FALSE(patrol->AddTask(std::string("bad"), 10 * Second, [&](const std::any&, const corekit::Args&) {
    if (++tries <= 2) throw corekit::Panic("boom");
  }));
  ASSERT_FALSE(patrol->AddTask(std::string("good"), 10 * Second,
                               [&](const std::any&, const corekit::Args&) { good++; }));
  Sync();
  clock.Advance(10 * Second);
  // Failed runs keep the old end time, so the entry is due at once again.
  ASSERT_TRUE(Eventually([&] { return tries.load() == 3; }));
  LetPassesGo();
  EXPECT_EQ(tries.load(), 3) << "after a success the interval applies again";
  EXPECT_EQ(good.load(), 1);
  EXPECT_EQ(failures.load(), 2);
  corekit::SetPanicHook(nullptr);
}

TEST_F(PatrolTaskTest, OneOffCallsRunOnThePatrolThreadAndSurviveFailures) {
  corekit::SetPanicHook([](const corekit::Panic&, const corekit::Args&) {});
  std::promise<std::string> got;
  ASSERT_FALSE(patrol->AddTaskOnceA1([](const std::any&) { throw corekit::Panic("once"); }, {}));
  ASSERT_FALSE(patrol->innerPushCmd(corekit::MakeArgs(int64_t{99}, "ignored")));
  ASSERT_FALSE(patrol->innerPushCmd(corekit::MakeArgs(
      kPatrolCmdRunOnce, "id10",
      patrolcb([&](const std::any& id, const corekit::Args& args) {
        got.set_value(corekit::Sprintf("%v:%v", id, args.at(0)));
      }),
      corekit::MakeArgs(5))));
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(kEventually), std::future_status::ready);
  EXPECT_EQ(f.get(), "id10:5");
  const int64_t p = passes.load();
  EXPECT_TRUE(Eventually([&] { return passes.load() > p; })) << "the thread goes on after a failing call";
  corekit::SetPanicHook(nullptr);
}

TEST_F(PatrolTaskTest, FullCommandQueueTimesOutAndKeepsQueueOrder) {
  Gate gate;
  ASSERT_FALSE(patrol->AddTaskOnceA1([&](const std::any&) { gate.Pass(); }, {}));
  std::vector<int64_t> order;  // patrol thread only until Sync
  auto record = [&](const std::any& v) { order.push_back(std::any_cast<int64_t>(v)); };
  // The blocking call may not be taken yet: leave room for it.
  int64_t queued = 0;
  while (!patrol->AddTaskOnceA1(record, queued)) ++queued;
  EXPECT_GE(queued, 1023);
  corekit::Error err = patrol->DelTask(std::string("x"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "PatrolTask:push cmd chan timeout!");
  gate.Open();
  Sync();
  ASSERT_EQ(static_cast<int64_t>(order.size()), queued);
  for (int64_t i = 0; i < queued; ++i) ASSERT_EQ(order[i], i);
}

TEST(PatrolTaskTickTest, ZeroTickIsFlooredInsteadOfSpinning) {
  std::atomic<int64_t> passes{0};  // outlives the patrol thread that counts
  auto patrol = NewPatrolTask();
  patrol->ConfigTick(0);
  patrol->CheckStart();
  ASSERT_FALSE(patrol->AddTask(int64_t{1}, 0, [&](const std::any&, const corekit::Args&) { passes++; }));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return passes.load() >= 20; }));
  // Read in this order, a slow machine only adds time: a spinning thread
  // would still count far more passes than milliseconds.
  const int64_t n = passes.load();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LE(n, ms.count() + 10) << "one pass a millisecond at most";
}

TEST(DefaultPatrolTaskTest, ConcurrentCallersGetOneStartedTask) {
  std::shared_ptr<PatrolTask> a, b;
  std::thread t1([&] { a = DefaultPatrolTask(); });
  std::thread t2([&] { b = DefaultPatrolTask(); });
  t1.join();
  t2.join();
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(checkDefaultPatrol());
  auto ran = std::make_shared<std::promise<void>>();  // the process-wide task may outlive this test
  ASSERT_FALSE(a->AddTaskOnceA1([ran](const std::any&) { ran->set_value(); }, {}));
  EXPECT_EQ(ran->get_future().wait_for(kEventually), std::future_status::ready);
}

}  // namespace
}  // namespace tasks
