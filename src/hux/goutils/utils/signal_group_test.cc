#include "hux/goutils/utils/signal_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

class SignalGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    task->ConfigWorkType(2);
    task->Start();
  }
  void TearDown() override { task->Stop(); }

  // A completion function that records (n) and counts calls.
  SignDoneFunc Done() {
    return [this](const std::any&, int64_t n, const std::shared_ptr<MultiGroupTaskSignGroup>&) {
      std::lock_guard lock(mu);
      results.push_back(n);
    };
  }
  std::vector<int64_t> Results() {
    std::lock_guard lock(mu);
    return results;
  }

  MultiGroupTaskPtr task = NewMultiGroupTask();
  std::mutex mu;
  std::vector<int64_t> results;
};

TEST_F(SignalGroupTest, TriggersReachEverySignalInTriggerOrder) {
  std::mutex seenMu;
  std::vector<int64_t> seenA, seenB;
  auto record = [&](std::vector<int64_t>& seen) {
    return [&](const corekit::Args& args) {
      std::lock_guard lock(seenMu);
      seen.push_back(std::any_cast<int64_t>(args.at(0)));
    };
  };
  EXPECT_TRUE(task->SignRegister(std::string("a"), std::string("g"), record(seenA)));
  EXPECT_TRUE(task->SignRegister(std::string("b"), std::string("g"), record(seenB)));
  EXPECT_FALSE(task->SignRegister(std::string("a"), std::string("other"), record(seenB)));  // id taken
  EXPECT_EQ(task->SignCount(), 2);
  EXPECT_EQ(task->SignGroupCount(), 1);
  for (int64_t i = 0; i < 50; i++) EXPECT_TRUE(task->SignTrigger(std::string("g"), Done(), corekit::MakeArgs(i)));
  ASSERT_TRUE(Eventually([&] { return Results().size() == 50; }));
  EXPECT_EQ(Results(), std::vector<int64_t>(50, 2));
  std::vector<int64_t> want;
  for (int64_t i = 0; i < 50; i++) want.push_back(i);
  std::lock_guard lock(seenMu);
  EXPECT_EQ(seenA, want);
  EXPECT_EQ(seenB, want);
  EXPECT_NE(task->StatusString().find("信号组数量:1, 信号数量:2\r\n"), std::string::npos);
}

TEST_F(SignalGroupTest, EmptyGroupsStayUntilCleanedUnlessRemovedWithTheirLastSignal) {
  EXPECT_FALSE(task->SignTrigger(std::string("never"), Done(), {}));
  EXPECT_FALSE(task->SignUnRegister(std::string("nobody")));
  ASSERT_TRUE(task->SignRegister(int64_t{1}, std::string("g"), [](const corekit::Args&) {}));
  EXPECT_TRUE(task->SignUnRegister(int64_t{1}));
  EXPECT_EQ(task->SignCount(), 0);
  EXPECT_EQ(task->SignGroupCount(), 1);
  EXPECT_TRUE(task->SignTrigger(std::string("g"), Done(), {}));
  ASSERT_TRUE(Eventually([&] { return Results().size() == 1; }));
  EXPECT_EQ(Results()[0], 0);
  task->CleanUseless();
  EXPECT_EQ(task->SignGroupCount(), 0);

  task->config_remove_flag = 0;
  ASSERT_TRUE(task->SignRegister(int64_t{2}, std::string("h"), [](const corekit::Args&) {}));
  EXPECT_TRUE(task->SignUnRegister(int64_t{2}));
  EXPECT_EQ(task->SignGroupCount(), 0);
}

TEST_F(SignalGroupTest, TriggerThatCannotBePostedIsReported) {
  ASSERT_TRUE(task->SignRegister(int64_t{1}, std::string("g"), [](const corekit::Args&) {}));
  task->Stop();
  EXPECT_FALSE(task->SignTrigger(std::string("g"), Done(), {}));
}

TEST_F(SignalGroupTest, OverlappingDeliveryIsRefusedAndWarnedAboutAfterTenSeconds) {
  corekit::ScopedTestClock clock;
  std::vector<int64_t> inner;
  std::shared_ptr<MultiGroupTaskSignGroup> group;
  std::string warning;
  ASSERT_TRUE(task->SignRegister(int64_t{1}, std::string("g"), [&](const corekit::Args&) {
    MultiGroupTaskRec again;
    inner.push_back(group->Execute(again));  // at once: refused, no warning
    clock.Advance(11 * corekit::Second);
    testing::internal::CaptureStderr();
    inner.push_back(group->Execute(again));
    warning = testing::internal::GetCapturedStderr();
  }));
  group = task->checkGetSignGroup(std::string("g"), false);
  ASSERT_NE(group, nullptr);
  MultiGroupTaskRec rec;
  EXPECT_EQ(group->Execute(rec), 1);
  EXPECT_EQ(inner, (std::vector<int64_t>{-1, -1}));
  EXPECT_NE(warning.find("[警告]信号组[g]逻辑执行堵塞, lastdispinfo:["), std::string::npos) << warning;
  EXPECT_NE(warning.find("  ->["), std::string::npos) << warning;
}

TEST(SignRecTest, SecondReleaseIsABug) {
  auto rec = SignRecPool().Get();
  rec->Release();
  try {
    rec->Release();
    FAIL() << "no failure raised";
  } catch (const corekit::Panic& p) {
    EXPECT_STREQ(p.what(), "[BUG]多次归还");
  }
}

}  // namespace
}  // namespace utils
