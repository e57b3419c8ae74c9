#include "corekit/clock.h"

#include <gtest/gtest.h>

#include <time.h>

#include "corekit/test_zone.h"

namespace corekit {
namespace {

TEST(ClockTest, RealClocksRun) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  const Time now = Now();
  EXPECT_TRUE(now.Location().IsLocal());
  EXPECT_LE(std::abs(now.Unix() - ts.tv_sec), 5);
  EXPECT_LE(std::abs(NowUnix() - ts.tv_sec), 5);
  const SteadyTime a = SteadyNow();
  EXPECT_LE(a, SteadyNow());
}

TEST(ClockTest, TestClockStandsStillAndMovesOnlyByHand) {
  ScopedTZ tz("CST-8");
  const Time start = Time::Date(2024, 3, 5, 7, 8, 9, 0, Zone::UTC());
  SteadyTime last;
  {
    ScopedTestClock clock(start);
    // Now() is the set instant, in the local zone.
    EXPECT_TRUE(Now().Equal(start));
    EXPECT_TRUE(Now().Location().IsLocal());
    const SteadyTime s0 = SteadyNow();
    EXPECT_EQ(SteadyNow(), s0);

    EXPECT_EQ(NowUnix(), start.Unix());
    clock.Advance(600 * Second);
    EXPECT_EQ(Now().Sub(start), 600 * Second);
    EXPECT_EQ(NowUnix(), start.Unix() + 600);
    EXPECT_EQ(SteadyNow() - s0, std::chrono::seconds(600));

    // Setting the wall clock leaves the steady clock where it is.
    clock.Set(start.Add(-Hour));
    EXPECT_TRUE(Now().Equal(start.Add(-Hour)));
    EXPECT_EQ(SteadyNow() - s0, std::chrono::seconds(600));

    {
      ScopedTestClock inner;  // shares the outer clocks
      inner.Advance(Second);
      EXPECT_EQ(SteadyNow() - s0, std::chrono::seconds(601));
    }
    EXPECT_EQ(SteadyNow() - s0, std::chrono::seconds(601));
    last = SteadyNow();
  }
  // Real clocks again; the steady clock does not fall behind what the test
  // clock handed out.
  EXPECT_GE(SteadyNow(), last);
  EXPECT_GT(Now().Year(), 2024 - 1);
  EXPECT_FALSE(Now().Equal(start.Add(-Hour)));
}

}  // namespace
}  // namespace corekit
