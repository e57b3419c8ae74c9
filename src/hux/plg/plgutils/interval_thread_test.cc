#include "hux/plg/plgutils/interval_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace plgutils {
namespace {

using std::chrono::milliseconds;

// Waits up to 5 s for the count to reach n.
bool WaitFor(const std::atomic<int>& count, int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count.load() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
  return count.load() >= n;
}

TEST(IntervalThread, FireAfterFiresOnceBesidesAStoppedInterval) {
  std::atomic<int> fired{0};
  IntervalThread t(std::chrono::hours(1));
  t.ConfigInterval(0);
  t.Start([&fired] { fired++; });
  t.FireAfter(milliseconds(10));
  ASSERT_TRUE(WaitFor(fired, 1));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(fired.load(), 1);

  // The same interval after a stop re-arms it.
  t.ConfigInterval(0.01);
  ASSERT_TRUE(WaitFor(fired, 4));
  t.Close();
  const int closed = fired.load();
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(fired.load(), closed);
  EXPECT_EQ(t.Interval(), milliseconds(10));
}

TEST(IntervalThread, TinyIntervalsAreOneMillisecond) {
  IntervalThread t(std::chrono::seconds(60));
  t.ConfigInterval(0.0001);
  EXPECT_EQ(t.Interval(), milliseconds(1));
}

}  // namespace
}  // namespace plgutils
