#include "platform/httpserver/handler_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <thread>

#include "corekit/tasks/test_waits.h"

namespace httpserver {
namespace {

// Tasks posted together run side by side whether the pool's idle threads
// are watching the queue or asleep: each of these waits for all the
// others, so they meet only when every one has a thread of its own. A
// round is posted the moment the last one ends, while threads that ran it
// still watch the queue, or after a pause, once they sleep.
TEST(HandlerPoolTest, TasksPostedTogetherRunSideBySide) {
  HandlerPool pool(8, 16, std::chrono::seconds(5));
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    const int n = 2 + round % 4;
    std::atomic<int> inside{0}, met{0}, done{0};
    for (int i = 0; i < n; i++) {
      ASSERT_TRUE(pool.TryPost([&] {
        inside++;
        if (tasks::Eventually([&] { return inside.load() == n; }, std::chrono::seconds(2))) met++;
        done++;
      }));
    }
    const auto until = std::chrono::steady_clock::now() + tasks::kEventually;
    while (done.load() < n && std::chrono::steady_clock::now() < until) {
    }
    ASSERT_EQ(done.load(), n);
    EXPECT_EQ(met.load(), n);
    if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LE(pool.Threads(), 8);
}

// Without a queue, a burst takes every thread: a thread still starting
// counts for the task it will take, not against the next one.
TEST(HandlerPoolTest, ABurstWithoutAQueueGetsEveryThread) {
  constexpr int kThreads = 16;
  std::atomic<int> inside{0};
  tasks::Gate hold;
  HandlerPool pool(kThreads, 0, std::chrono::seconds(5));
  // Opened before the pool waits for its tasks, also when a check fails.
  std::shared_ptr<void> opener(nullptr, [&](void*) { hold.Open(); });
  for (int i = 0; i < kThreads; i++) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(pool.TryPost([&] {
      inside++;
      hold.Pass();
    }));
  }
  ASSERT_TRUE(tasks::Eventually([&] { return inside.load() == kThreads; }));
  EXPECT_FALSE(pool.TryPost([] {}));
  EXPECT_EQ(pool.Threads(), kThreads);
}

// With every thread busy, tasks wait in the queue up to its limit and run
// in their order once a thread is free.
TEST(HandlerPoolTest, TasksBeyondTheThreadsWaitInTheQueueUpToItsLimit) {
  tasks::Gate hold;
  std::shared_ptr<void> opener(nullptr, [&](void*) { hold.Open(); });
  HandlerPool pool(1, 2, std::chrono::seconds(5));
  std::mutex mu;
  std::vector<int> ran;
  auto task = [&](int n) {
    return [&, n] {
      if (n == 0) hold.Pass();
      std::lock_guard<std::mutex> lk(mu);
      ran.push_back(n);
    };
  };
  for (int n = 0; n < 3; n++) ASSERT_TRUE(pool.TryPost(task(n))) << n;
  EXPECT_FALSE(pool.TryPost(task(3)));
  EXPECT_EQ(pool.Status(), "threads:1/1, idle:0, queued:2/2");
  hold.Open();
  ASSERT_TRUE(tasks::Eventually([&] {
    std::lock_guard<std::mutex> lk(mu);
    return ran.size() == 3;
  }));
  std::lock_guard<std::mutex> lk(mu);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// An idle thread leaves after its idle time; the next task starts another.
TEST(HandlerPoolTest, IdleThreadsLeaveAndLaterTasksStillRun) {
  HandlerPool pool(4, 4, std::chrono::milliseconds(50));
  std::atomic<int> ran{0};
  for (int round = 1; round <= 2; round++) {
    ASSERT_TRUE(pool.TryPost([&] { ran++; }));
    ASSERT_TRUE(tasks::Eventually([&] { return ran.load() == round; }));
    ASSERT_TRUE(tasks::Eventually([&] { return pool.Threads() == 0; })) << pool.Status();
  }
}

TEST(HandlerPoolTest, ClosedPoolRefusesAndLetsWatchersGo) {
  HandlerPool pool(4, 4, std::chrono::seconds(5));
  std::atomic<int> ran{0};
  ASSERT_TRUE(pool.TryPost([&] { ran++; }));
  ASSERT_TRUE(tasks::Eventually([&] { return ran.load() == 1; }));
  pool.Close();
  EXPECT_EQ(pool.Threads(), 0);
  EXPECT_FALSE(pool.TryPost([&] { ran++; }));
}

}  // namespace
}  // namespace httpserver
