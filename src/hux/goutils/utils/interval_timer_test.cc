#include "hux/goutils/utils/interval_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

using corekit::Millisecond;
using corekit::Second;

constexpr corekit::Duration kTick = 100 * Millisecond;

// A timer on a wheel driven by hand under a test clock; due tasks run on
// the wheel thread.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wheel->ConfigManualTick();
    wheel->ConfigExecTaskFunc([](const TWTaskRecPtr& rec) { rec->DoTask(); });
    loop = std::thread([this] { wheel->Start(); });
    ASSERT_TRUE(wheel->ManualTick());
    timer->ConfigTimeWheel(wheel);
    timer->Tag = std::string("tag");
    timer->OnTimer = [this](const std::any& tag) {
      EXPECT_EQ(std::any_cast<std::string>(tag), "tag");
      calls++;
    };
  }
  void TearDown() override {
    wheel->Stop();
    wheel->WaitFor();
    loop.join();
  }
  // Runs the wheel for d of test time.
  void Run(corekit::Duration d) {
    for (corekit::Duration t = 0; t < d; t += kTick) {
      clock.Advance(kTick);
      ASSERT_TRUE(wheel->ManualTick());
    }
  }

  corekit::ScopedTestClock clock{corekit::Time::Date(2024, 11, 3, 12, 0, 0, 999 * Millisecond, corekit::Zone::Local())};
  std::shared_ptr<TimeWheel> wheel = NewTWEx(kTick, 1024);
  std::thread loop;
  std::shared_ptr<Timer> timer = NewTimer();
  std::atomic<int> calls{0};
};

TEST_F(TimerTest, SameSettingsRestartNothingAndZeroStops) {
  EXPECT_TRUE(timer->ConfigInterval(30 * Second, 0));
  EXPECT_FALSE(timer->ConfigInterval(30 * Second, 0));
  EXPECT_EQ(timer->GetInterval(), 30 * Second);
  EXPECT_EQ(std::any_cast<std::string>(timer->TrigID), corekit::Sprintf("timer_%d", timer->object_dna));
  Run(1200 * Millisecond);
  EXPECT_EQ(calls.load(), 1);  // 1 s after the change
  EXPECT_FALSE(timer->LastExecT().IsZero());
  EXPECT_TRUE(timer->ConfigInterval(0, 0));
  Run(31 * Second);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(timer->ConfigInterval(30 * Second, 0));  // as before: stays stopped
  Run(31 * Second);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(TimerTest, ChangedIntervalRetiresTheOlderGeneration) {
  timer->SkipFirstTime = 1;
  ASSERT_TRUE(timer->ConfigInterval(Second, 0));
  Run(3050 * Millisecond);
  EXPECT_EQ(calls.load(), 3);  // at 1, 2 and 3 s
  ASSERT_TRUE(timer->ConfigInterval(2 * Second, 0));
  calls = 0;
  Run(6050 * Millisecond);
  EXPECT_EQ(calls.load(), 3);  // at 2, 4 and 6 s only: the 1 s task ended
  timer->Close();
  Run(3 * Second);
  EXPECT_EQ(calls.load(), 3);
}

TEST(TimerDefaultWheelTest, StatusComesFromTheGroupTheRunsGoTo) {
  auto timer = NewTimer();
  std::atomic<int> calls{0};
  timer->SkipFirstTime = 1;
  timer->OnTimer = [&](const std::any&) { calls++; };
  EXPECT_EQ(timer->TaskStatusInfo(), "NULL");  // no id yet
  ASSERT_TRUE(timer->ConfigInterval(100 * Millisecond, 0));
  ASSERT_TRUE(Eventually([&] { return calls > 0; }));
  timer->Close();
  std::string status = timer->TaskStatusInfo();
  EXPECT_EQ(status.rfind(corekit::Sprintf("id: timer_%d ", timer->object_dna), 0), 0u) << status;
  EXPECT_EQ(status.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace utils
