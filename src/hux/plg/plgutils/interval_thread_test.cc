#include "hux/plg/plgutils/interval_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hux/goutils/utils/runtime_testing.h"

namespace plgutils {
namespace {

using std::chrono::milliseconds;

bool WaitFor(const std::atomic<int>& count, int n) {
  return utils::Eventually([&] { return count.load() >= n; });
}

TEST(IntervalThread, FireAfterFiresOnceBesidesAStoppedInterval) {
  std::atomic<int> fired{0};
  IntervalThread t(std::chrono::hours(1));
  t.ConfigInterval(0);
  t.Start([&fired] { fired++; });
  t.FireAfter(milliseconds(10));
  ASSERT_TRUE(WaitFor(fired, 1));
  std::this_thread::sleep_for(milliseconds(100));  // a window for a wrong second firing
  EXPECT_EQ(fired.load(), 1);

  // The same interval after a stop re-arms it.
  t.ConfigInterval(0.01);
  ASSERT_TRUE(WaitFor(fired, 4));
  t.Close();
  const int closed = fired.load();
  std::this_thread::sleep_for(milliseconds(50));  // a window for a firing after Close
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
