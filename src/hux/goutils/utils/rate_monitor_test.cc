#include "hux/goutils/utils/rate_monitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "corekit/clock.h"

namespace utils {
namespace {

using corekit::Second;

TEST(MonitorSpeedNTimeRec, RatesOverThePeriodCutTowardZero) {
  auto rec = NewMonitorSpeedNTimeRec();
  rec->Delta(10);
  rec->Calcu(0);  // baseline only
  EXPECT_EQ(rec->LastSpeed, 0);
  rec->Delta(300);
  rec->Calcu(2.0);
  EXPECT_EQ(rec->LastSpeed, 150);
  EXPECT_EQ(rec->Info(), "150(s) 310");
  rec->Delta(7);
  rec->Calcu(2.0);
  EXPECT_EQ(rec->LastSpeed, 3);
  rec->Calcu(2.0);
  EXPECT_EQ(rec->SpeedIO(), "0(s) 317");
  rec->Reset();
  EXPECT_EQ(rec->Info(), "0(s) 0");
  EXPECT_EQ(rec->LastN, 0);
}

TEST(MonitorSpeedSizeRec, BytesAndEventsOfThePeriod) {
  auto rec = NewMonitorSpeedSizeRec();
  rec->Id = "send";
  rec->Calcu(0);
  for (int i = 0; i < 3; i++) rec->DeltaBuf(std::string(1000, 'x'));
  rec->Calcu(2.0);
  EXPECT_EQ(rec->LastSpeedN, 1);  // 1.5 cut toward zero
  EXPECT_EQ(rec->LastSpeedSize, 1500);
  EXPECT_EQ(rec->SpeedIO(), "1(s) 3");
  EXPECT_EQ(rec->SpeedSize(), "1.46 KB (s) 2.93 KB ");
  EXPECT_EQ(rec->SizeInfo(), "3(n) 2.93 KB ");
  EXPECT_EQ(rec->Info(), "size: 1.46 KB (s) 2.93 KB , io:1(s) 3");
  EXPECT_EQ(rec->SpeedInfo(), "size: 1.46 KB  /s 2.93 KB , io:1(s) 3");
  EXPECT_EQ(rec->LastSpeedCalcuInfo(), "n 3, size:3000 sec: 2.00");

  std::vector<std::string> seen;
  rec->GetInfo([&](const IMonitorRec& r, const std::string& id, const std::string& kind, const std::any& value) {
    EXPECT_EQ(&r, rec.get());
    seen.push_back(id + " " + kind + " " + std::any_cast<std::string>(value));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"send io 1(s) 3", "send size 1.46 KB (s) 2.93 KB "}));

  rec->Calcu(2.0);  // a period without events keeps the info text
  EXPECT_EQ(rec->SpeedIO(), "0(s) 3");
  EXPECT_EQ(rec->LastSpeedCalcuInfo(), "n 3, size:3000 sec: 2.00");
  rec->Reset();
  EXPECT_EQ(rec->Info(), "size: 0 B(s) 0 B, io:0(s) 0");
  EXPECT_EQ(rec->Id, "send");
}

// A centre whose calculation tasks are kept by the test instead of a wheel.
class MonitorCenterTest : public ::testing::Test {
 protected:
  struct Added {
    std::string id;
    corekit::Duration delay, interval;
    std::function<bool()> fn;
  };
  std::vector<Added> added;
  std::shared_ptr<MonitorCenter> center = NewMonitorCenter(
      [this](std::any id, corekit::Duration delay, corekit::Duration interval, std::function<bool()> fn) {
        added.push_back({std::any_cast<std::string>(id), delay, interval, std::move(fn)});
        return true;
      });
  corekit::ScopedTestClock clock;
};

TEST_F(MonitorCenterTest, CalculatesRegisteredRecordsOverTheElapsedTime) {
  auto events = NewMonitorSpeedNTimeRec();
  auto bytes = NewMonitorSpeedSizeRec();
  ASSERT_FALSE(center->AddMonitor(events));
  center->AddMonitorRec(std::string("bytes"), bytes);
  center->CheckStartSpeedTaskEx(2 * Second);
  center->CheckStartSpeedTaskEx(2 * Second);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].id, "monitor_calcu");
  EXPECT_EQ(added[0].delay, Second);
  EXPECT_EQ(added[0].interval, 2 * Second);

  events->Delta(50);
  EXPECT_TRUE(added[0].fn());  // first run: baselines only
  EXPECT_EQ(events->LastSpeed, 0);
  events->Delta(300);
  bytes->Delta(4000);
  clock.Advance(2 * Second);
  EXPECT_TRUE(added[0].fn());
  EXPECT_EQ(events->LastSpeed, 150);
  EXPECT_EQ(bytes->LastSpeedSize, 2000);

  center->RemoveMonitorRec(std::string("bytes"));
  bytes->Delta(4000);
  clock.Advance(2 * Second);
  EXPECT_TRUE(added[0].fn());
  EXPECT_EQ(bytes->LastSpeedSize, 2000);  // no longer calculated
  EXPECT_EQ(events->LastSpeed, 0);
}

TEST_F(MonitorCenterTest, NewPeriodStartsANewTaskAndTheOldOneEndsAfterOneMoreRun) {
  auto events = NewMonitorSpeedNTimeRec();
  ASSERT_FALSE(center->AddMonitor(events));
  center->CheckStartSpeedTaskEx(2 * Second);
  EXPECT_TRUE(added[0].fn());
  center->CheckStartSpeedTaskEx(5 * Second);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[1].interval, 5 * Second);
  events->Delta(100);
  clock.Advance(Second);
  EXPECT_FALSE(added[0].fn());  // still calculates, then ends
  EXPECT_EQ(events->LastSpeed, 100);
  EXPECT_TRUE(added[1].fn());
}

TEST_F(MonitorCenterTest, ValueThatIsNoRecordIsRefused) {
  auto plain = std::make_shared<corekit::Object>();
  EXPECT_EQ(center->AddMonitor(plain).Error(), "not suport IMonitorRec");
}

TEST_F(MonitorCenterTest, ACentreGoneEndsItsTask) {
  center->CheckStartSpeedTaskEx(2 * Second);
  auto fn = added[0].fn;
  center.reset();
  EXPECT_FALSE(fn());
}

}  // namespace
}  // namespace utils
