/*
 * Checks the shared wheel from end to end with a task that is due at once, then the execution
 * function alone against a full group. Both tests capture standard error, where the notice and the
 * refusal are written.
 */
#include "hux/goutils/utils/time_wheel_default.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "corekit/grouptask/group_task.h"
#include "corekit/thread_id.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

TEST(DefaultTimeWheel, DueTasksRunOnTheCoreTaskGroups) {
  uint64_t self = corekit::GetCurrentThreadID();
  std::atomic<uint64_t> ranOn{0};
  testing::internal::CaptureStderr();  // a delay of 0 is "in the past": a notice
  AfterExecute(std::string("after-execute"), 0, [&] { ranOn = corekit::GetCurrentThreadID(); });
  EXPECT_TRUE(Eventually([&] { return ranOn != 0; }));
  std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("[时间轮]插入任务时间("), std::string::npos);
  EXPECT_NE(ranOn, self);
  EXPECT_EQ(DefaultTimeWheel()->RollTime(), 100 * corekit::Millisecond);
  EXPECT_TRUE(DefaultTimeWheel()->IsActive());
}

TEST(DefaultTimeWheel, RefusedPostIsReportedAndTheTaskNotRun) {
  auto groups = grouptask::DefaultGroupTask();
  const std::string id = "wheel-full-group";
  Gate gate;
  std::atomic<bool> started{false};
  // A false Error means the post was accepted. This task holds its group at the gate, so later
  // posts pile up.
  ASSERT_FALSE(groups->PostTaskFunc(id, [&] {
    started = true;
    gate.Pass();
  }));
  // Once started, the blocking task no longer counts as queued, which makes the count below exact.
  ASSERT_TRUE(Eventually([&] { return started.load(); }));
  // The upper limit ends the loop should no post be refused.
  int queued = 0;
  while (!groups->PostTaskFunc(id, [] {}) && queued < 100000) queued++;
  EXPECT_EQ(queued, 8192);

  auto rec = std::make_shared<TWTaskRec>();
  rec->id = id;
  std::atomic<bool> ran{false};
  rec->cb = std::function<void()>([&] { ran = true; });
  testing::internal::CaptureStderr();
  // Called directly, so the refusal is written on this thread before the capture ends.
  Func_ExecTask_GroupSync(rec);
  std::string said = testing::internal::GetCapturedStderr();
  gate.Open();
  EXPECT_TRUE(std::regex_match(said, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])"
                                                R"(投递异步任务到组\[wheel-full-group\]出现异常:)"
                                                R"(队列\[wheel-full-group\]超过堆积数量\[8192\]！, 任务未被执行!\n)")))
      << said;
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace utils
