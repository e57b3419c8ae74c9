#include "hux/goutils/utils/cron.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "corekit/clock.h"
#include "corekit/test_zone.h"
#include "corekit/time_layout.h"

namespace utils {
namespace {

using corekit::Millisecond;
using corekit::Time;

// A Cron on a hand-driven wheel whose runs go through post (run at once on
// the wheel thread unless a test says otherwise). The clock stands 1 ms
// after each tick.
class CronTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tw = NewTWEx(250 * Millisecond, 1024);
    tw->ConfigManualTick();
    cron = NewCronEx(tw, [this](const std::any& key, std::function<void()> run) { return post(key, run); });
    ASSERT_TRUE(tw->ManualTick());  // the tick at 12:00:29.000
    clock.Advance(2 * Millisecond);
  }

  void Step(int n) {
    for (int i = 0; i < n; i++) {
      // Adds are carried out later: before the clock moves, not after.
      tw->RemoveByHandle(0);
      clock.Advance(250 * Millisecond);
      ASSERT_TRUE(tw->ManualTick());
    }
  }
  std::function<void()> Record() {
    return [this] {
      std::lock_guard lock(mu);
      runs.push_back(corekit::FormatTime(corekit::Now(), "hh:mi:ss.fff"));
    };
  }

  corekit::ScopedTZ tz{"Asia/Shanghai"};
  corekit::ScopedTestClock clock{Time::Date(2024, 11, 3, 12, 0, 28, 999 * Millisecond, corekit::Zone::Local())};
  std::function<corekit::Error(const std::any&, std::function<void()>)> post =
      [](const std::any&, std::function<void()> run) {
        run();
        return corekit::Error();
      };
  std::mutex mu;
  std::vector<std::string> runs;
  std::shared_ptr<TimeWheel> tw;
  std::shared_ptr<Cron> cron;
};

TEST_F(CronTest, RunsAtTheMatchingSecondNeverEarlyAndReArmsItself) {
  auto [schedule, err] = cron->AddSchedule("30", Record());
  ASSERT_FALSE(err);
  EXPECT_EQ(schedule->GetExp(), "30");
  EXPECT_TRUE(schedule->GetNextTime().Equal(Time::Date(2024, 11, 3, 12, 1, 30, 0, corekit::Zone::Local())));
  Step(490);
  EXPECT_EQ(runs, (std::vector<std::string>{"12:01:30.001", "12:02:30.001"}));
  EXPECT_TRUE(schedule->GetNextTime().Equal(Time::Date(2024, 11, 3, 12, 3, 30, 0, corekit::Zone::Local())));
}

TEST_F(CronTest, StopOfAScheduleWhoseRunIsQueuedEndsIt) {
  std::vector<std::function<void()>> queued;
  post = [&](const std::any&, std::function<void()> run) {
    queued.push_back(std::move(run));
    return corekit::Error();
  };
  auto [schedule, err] = cron->AddSchedule("0/5", Record());
  ASSERT_FALSE(err);
  Step(24);
  ASSERT_EQ(queued.size(), 1u);
  schedule->Stop();
  for (auto& run : queued) run();
  queued.clear();
  Step(100);
  EXPECT_TRUE(queued.empty());
  EXPECT_TRUE(runs.empty());
}

TEST_F(CronTest, RefusedPostLosesOneRunNotTheSchedule) {
  int refused = 0;
  post = [&](const std::any&, std::function<void()> run) {
    if (refused++ == 0) return corekit::NewError("队列[cron]超过堆积数量[8192]！");
    run();
    return corekit::Error();
  };
  ASSERT_FALSE(cron->AddSchedule("0/5", Record()).second);
  Step(64);
  EXPECT_EQ(runs, (std::vector<std::string>{"12:00:40.001", "12:00:45.001"}));
}

TEST_F(CronTest, SchedulesOfUtcAndLocalTime) {
  auto [utc, e1] = cron->AddScheduleUtc("0 0 8", Record());
  ASSERT_FALSE(e1);
  EXPECT_TRUE(utc->GetNextTime().Equal(Time::Date(2024, 11, 3, 8, 0, 0, 0, corekit::Zone::UTC())));
  auto [local, e2] = cron->AddSchedule("0 0 8", Record());
  ASSERT_FALSE(e2);
  EXPECT_TRUE(local->GetNextTime().Equal(Time::Date(2024, 11, 4, 8, 0, 0, 0, corekit::Zone::Local())));
}

TEST_F(CronTest, ParseErrorLeavesTheScheduleUnarmed) {
  auto [schedule, err] = cron->AddSchedule("0 0 8-30", Record());
  EXPECT_EQ(err.Error(), "exp parse boundary(0..23) err[8-30]");
  ASSERT_TRUE(schedule);
  EXPECT_TRUE(schedule->GetNextTime().IsZero());
  Step(10);
  EXPECT_TRUE(runs.empty());
}

TEST_F(CronTest, AStoppedCronRefusesAtOnce) {
  auto [schedule, err] = cron->AddSchedule("30", Record());
  ASSERT_FALSE(err);
  cron->Stop();
  EXPECT_FALSE(tw->IsActive());
  // Neither waits for the wheel thread that has gone.
  EXPECT_FALSE(cron->AddSchedule("40", Record()).second);
  schedule->Stop();
  EXPECT_EQ(cron->StatusString(), "");
}

TEST(DefaultCron, OneProcessWideInstance) {
  EXPECT_TRUE(CheckDefaultCron());
  EXPECT_EQ(DefaultCron(), DefaultCron());
  EXPECT_EQ(DefaultCron()->StatusString(), "");
}

}  // namespace
}  // namespace utils
