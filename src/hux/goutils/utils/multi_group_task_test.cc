/*
 * Exercises the whole executor with real threads, running most cases for each of the work types 0,
 * 1 and 2. Tasks are held at a Gate to freeze a run at a known point; the test then posts, stops
 * or inspects the executor and opens the gate again. Eventually bridges the time until a worker
 * has acted. The cases cover order and claims per key, queue and thread limits, stop and restart,
 * and posts that wait for their function.
 */
#include "hux/goutils/utils/multi_group_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

using corekit::Millisecond;
using corekit::Second;

MultiGroupTaskPtr Started(uint8_t type, int32_t min, int32_t max) {
  auto task = NewMultiGroupTask();
  task->ConfigWorkType(type);
  task->ConfigMinWork(min).ConfigMaxWork(max);
  task->Start();
  return task;
}

std::string ErrText(const corekit::Error& err) { return err ? err.Error() : ""; }

// Runs every case for work types 0, 1 and 2.
class WorkTypeTest : public ::testing::TestWithParam<uint8_t> {
 protected:
  // The gate opens before Stop, so that tasks still blocked there, for instance after a failed
  // assertion, can finish.
  void TearDown() override {
    gate.Open();
    if (task) task->Stop();
  }
  // Posts a task under key that blocks until the gate opens, and waits
  // until it runs.
  void Block(const std::any& key) {
    // The flag is a local of this call, so Block stays until the task has set it; from then on the
    // task uses only the gate, which belongs to the fixture.
    std::atomic<bool> in{false};
    ASSERT_FALSE(task->PostTaskFunc(key, [&] {
      in = true;
      gate.Pass();
    }));
    ASSERT_TRUE(Eventually([&] { return in.load(); }));
  }

  MultiGroupTaskPtr task;
  Gate gate;
};

INSTANTIATE_TEST_SUITE_P(Types, WorkTypeTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "type" + std::to_string(info.param); });

TEST_P(WorkTypeTest, TasksOfAKeyRunOneAtATimeInEachPostersOrder) {
  task = Started(GetParam(), 4, 16);
  // Makes 6 * 3 * 300 = 5400 tasks. One key gets at most 900 of them, well under the queue limit
  // of 4096, so no post should be refused.
  constexpr int kKeys = 6, kPosters = 3, kPerKey = 300;
  struct KeyLog {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::mutex mu;
    std::vector<std::pair<int, int>> seen;  // (poster, sequence)
  };
  // Sized once and never grown, since its elements hold atomics and a mutex and cannot be moved.
  std::vector<KeyLog> logs(kKeys);
  std::atomic<int> done{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; p++) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kPerKey; i++) {
        for (int k = 0; k < kKeys; k++) {
          KeyLog& log = logs[k];
          corekit::Error err = task->PostTaskFunc(int64_t{k}, [&log, &done, p, i] {
            // A count other than 0 on entry means that another task of the same key is still
            // inside.
            if (log.inside.fetch_add(1) != 0) log.overlapped = true;
            {
              std::lock_guard lock(log.mu);
              log.seen.emplace_back(p, i);
            }
            log.inside.fetch_sub(1);
            // Counted last, so that once done reaches the total the logs are complete and can be
            // read without their locks.
            done++;
          });
          EXPECT_FALSE(err) << err.Error();
        }
      }
    });
  }
  for (auto& t : posters) t.join();
  ASSERT_TRUE(Eventually([&] { return done == kKeys * kPosters * kPerKey; }));
  for (int k = 0; k < kKeys; k++) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(logs[k].overlapped.load());
    // Holds the last sequence number seen from each poster. Tasks of different posters may
    // interleave freely; only each poster's own numbers must rise.
    std::map<int, int> last;
    for (auto [p, i] : logs[k].seen) {
      auto it = last.find(p);
      if (it != last.end()) {
        EXPECT_LT(it->second, i) << "poster " << p;
      }
      last[p] = i;
    }
  }
  EXPECT_EQ(task->TaskCnt(), 0);
}

TEST_P(WorkTypeTest, FullKeyRefusesAtOnceWhileOtherKeysRun) {
  task = Started(GetParam(), 2, 8);
  Block(std::string("k"));
  std::atomic<int> ran{0};
  // The blocked task has already left the queue, so 4096 more fit and the next one is refused.
  for (int i = 0; i < 4096; i++) ASSERT_FALSE(task->PostTaskFunc(std::string("k"), [&] { ran++; }));
  EXPECT_EQ(ErrText(task->PostTaskFunc(std::string("k"), [&] { ran++; })), "队列[k]超过堆积数量[4096]！");
  EXPECT_EQ(task->pushfailcnt.load(), 1);
  std::atomic<bool> other{false};
  ASSERT_FALSE(task->PostTaskFunc(std::string("other"), [&] { other = true; }));
  EXPECT_TRUE(Eventually([&] { return other.load(); }));
  // The first 53 characters end just before the thread id and busy time, which vary from run to
  // run. The total of 4097 is the blocked task plus the 4096 queued.
  EXPECT_EQ(task->GroupSimpleStatus(std::string("k")).substr(0, 53),
            "work: 1/1(max), task(remain/fail/total):4096/1/4097, ");
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return ran == 4096; }));
}

TEST_P(WorkTypeTest, KeyWithoutClaimLimitRunsOnSeveralThreads) {
  task = Started(GetParam(), 4, 8);
  task->ConfigChannelMaxWorkNum(std::string("wide"), 0);
  std::atomic<int> inside{0};
  for (int i = 0; i < 3; i++) {
    ASSERT_FALSE(task->PostTaskFunc(std::string("wide"), [&] {
      inside++;
      gate.Pass();
    }));
  }
  // All three tasks wait at the gate together, which a key limited to one claim could never reach.
  EXPECT_TRUE(Eventually([&] { return inside == 3; }));
  gate.Open();

  // A negative limit becomes 1, as the "0/1(max)" below shows.
  task->ConfigChannelMaxWorkNum(std::string("narrow"), -3);
  ASSERT_FALSE(task->PostTaskFunc(std::string("narrow"), [] {}));
  EXPECT_TRUE(Eventually([&] { return task->GroupSimpleStatus(std::string("narrow")).rfind("work: 0/1(max)", 0) == 0; }));
}

TEST_P(WorkTypeTest, ThreadLimitIsTheMaximumAndOneLessForKeyThreads) {
  task = NewMultiGroupTask();
  task->ConfigWorkType(GetParam());
  task->ConfigMinWork(1).ConfigMaxWork(4);
  task->Start();
  std::atomic<int> inside{0}, peak{0}, ran{0};
  // With a maximum of 4, type 1 is expected to run 3 tasks at once and the other types 4.
  const int expected = GetParam() == 1 ? 3 : 4;
  for (int k = 0; k < 12; k++) {
    ASSERT_FALSE(task->PostTaskFunc(int64_t{k}, [&] {
      int n = ++inside;
      // Raises peak to n unless it is already that high. A failed exchange reloads p, so with n =
      // 3 and a peak that another thread has just set to 4 the loop ends and leaves 4.
      for (int p = peak; p < n && !peak.compare_exchange_weak(p, n);) {
      }
      gate.Pass();
      inside--;
      ran++;
    }));
    // The pool grows when a post finds every worker busy; type 0 grows on
    // a backlog of queued tasks instead.
    if (GetParam() == 2 && k < expected) {
      // Waiting for each task to get inside makes sure that the next post finds every worker busy.
      ASSERT_TRUE(Eventually([&] { return inside == k + 1; }));
    }
  }
  // Type 0 grows from the patrol thread, so the growth may come late.
  EXPECT_TRUE(Eventually([&] { return inside == expected; })) << task->StatusSimpleString();
  EXPECT_EQ(task->TaskCnt(), 12 - expected) << "the others stay queued";
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return ran == 12; }));
  // Checked after all twelve have run, so the limit also held while the queued ones were drained.
  EXPECT_EQ(peak.load(), expected);
}

TEST_P(WorkTypeTest, TaskPostedAsTheRunEndsIsRunWithoutAnotherPost) {
  task = Started(GetParam(), 2, 8);
  std::atomic<int> ran{0};
  // Many rounds, because whether the second post hits the narrow gap is a matter of timing.
  for (int round = 1; round <= 200; round++) {
    // The second post lands as the run of the first one ends, mostly after
    // its last look at the queue and before it gives its claim back.
    std::atomic<bool> first{false};
    ASSERT_FALSE(task->PostTaskFunc(std::string("k"), [&] {
      ran++;
      first = true;
    }));
    while (!first.load()) std::this_thread::yield();
    ASSERT_FALSE(task->PostTaskFunc(std::string("k"), [&] { ran++; }));
    // No third post follows, so a task missed at the end of the run would leave the count at 2 *
    // round - 1 and time out here.
    ASSERT_TRUE(Eventually([&] { return ran == 2 * round; })) << "round " << round;
  }
}

TEST_P(WorkTypeTest, StopRefusesPostsAndRunsInProgressFinishWithTheStopError) {
  task = Started(GetParam(), 2, 8);
  Block(std::string("k"));
  std::mutex mu;
  std::vector<std::string> errs;
  for (int i = 0; i < 2; i++) {
    ASSERT_FALSE(task->PostTaskArgs(
        std::string("k"),
        [&](MultiGroupTaskRec& rec) {
          std::lock_guard lock(mu);
          errs.push_back(ErrText(rec.GetError()));
        },
        {}));
  }
  std::thread stopper([&] { task->Stop(); });
  // The gate may open only once the stop is visible; otherwise the two queued tasks could run
  // without the stop error.
  ASSERT_TRUE(Eventually([&] { return task->IsTerminated(); }));
  EXPECT_EQ(ErrText(task->PostTaskFunc(std::string("k"), [] {})), "[停止工作]不能压入任务");
  gate.Open();
  stopper.join();
  // Read without the lock only after Stop has returned and its thread is joined.
  EXPECT_EQ(errs, (std::vector<std::string>{"[工作停止]请勿执行耗时操作", "[工作停止]请勿执行耗时操作"}));

  task->Start();
  auto [ok, err] = task->PostTaskFuncAndWait(std::string("k"), kEventuallyDuration, [] {});
  EXPECT_TRUE(ok);
  EXPECT_FALSE(err);
}

TEST_P(WorkTypeTest, WaitThatTimesOutNeverRunsTheFunctionLater) {
  task = Started(GetParam(), 2, 8);
  Block(std::string("k"));
  std::atomic<bool> late{false};
  // Running out of time is not an error: ok is false and err stays empty.
  auto [ok, err] = task->PostTaskFuncAndWait(std::string("k"), 20 * Millisecond, [&] { late = true; });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(err);
  gate.Open();
  std::atomic<bool> ran{false};
  // This record queues behind the timed-out one under the same key, so once its function has run,
  // the earlier record has been passed over too and late can be checked.
  auto [ok2, err2] = task->PostTaskFuncAndWait(std::string("k"), kEventuallyDuration, [&] { ran = true; });
  EXPECT_TRUE(ok2);
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(late.load());
  EXPECT_TRUE(task->WaitForFuncDone(std::string("k"), kEventuallyDuration, [] {}));
}

TEST(MultiGroupTaskTest, NeverStartedTypes0And1QueuePostsWhileType2RefusesThem) {
  auto t2 = NewMultiGroupTask();
  t2->ConfigWorkType(2);
  EXPECT_EQ(ErrText(t2->PostTaskFunc(std::string("k"), [] {})), "[停止工作]不能压入任务");
  // The key is created although its post was refused.
  EXPECT_EQ(t2->ChannelSize(), 1);
  auto [ok, err] = t2->PostTaskFuncAndWait(std::string("k"), Second, [] {});
  EXPECT_FALSE(ok);
  EXPECT_EQ(ErrText(err), "[停止工作]不能压入任务");

  for (uint8_t type : {0, 1}) {
    SCOPED_TRACE(type);
    auto t = NewMultiGroupTask();
    t->ConfigWorkType(type);
    t->ConfigMinWork(1);
    std::atomic<int> ran{0};
    // Posted before Start, this task waits in its key's queue until workers exist.
    ASSERT_FALSE(t->PostTaskFunc(std::string("k"), [&] { ran++; }));
    EXPECT_EQ(t->TaskCnt(), 1);
    t->Start();
    t->Start();  // a second start adds nothing
    EXPECT_TRUE(Eventually([&] { return ran == 1; }));
    t->Stop();
  }
}

TEST(MultiGroupTaskTest, Type2RunsTasksLeftQueuedByStopOnTheNextStart) {
  auto task = NewMultiGroupTask();
  task->ConfigWorkType(2);
  task->ConfigMinWork(0).ConfigMaxWork(1);  // one pool worker
  task->Start();
  Gate gate;
  std::atomic<bool> in{false}, later{false};
  ASSERT_FALSE(task->PostTaskFunc(std::string("a"), [&] {
    in = true;
    gate.Pass();
  }));
  ASSERT_TRUE(Eventually([&] { return in.load(); }));
  ASSERT_FALSE(task->PostTaskFunc(std::string("b"), [&] { later = true; }));
  // Its run waits in the pool's queue.
  ASSERT_TRUE(Eventually([&] { return task->StatusSimpleString().find(", chan:1/") != std::string::npos; }))
      << task->StatusSimpleString();
  // Stop runs on its own thread because the task of a still holds the only worker until the gate
  // opens.
  std::thread stopper([&] { task->Stop(); });
  // The pool is closing: the run of b is dropped, not started.
  ASSERT_TRUE(Eventually([&] { return task->StatusSimpleString().find("terminated:1") != std::string::npos; }));
  gate.Open();
  stopper.join();
  EXPECT_FALSE(later.load());
  // Only the pool's run was dropped; the record of b is still in its key's queue.
  EXPECT_EQ(task->TaskCnt(), 1);
  // Starting again must ask for a run of b by itself, since nothing more is posted.
  task->Start();
  EXPECT_TRUE(Eventually([&] { return later.load(); }));
  task->Stop();
}

}  // namespace
}  // namespace utils
