#include "platform/httpserver/handler_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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
