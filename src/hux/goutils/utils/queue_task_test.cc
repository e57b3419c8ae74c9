#include "hux/goutils/utils/queue_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

using corekit::Millisecond;
using corekit::Second;

std::string ErrText(const corekit::Error& err) { return err ? err.Error() : ""; }

TEST(QueueTaskTest, TaskCallbackGetsEachPushedList) {
  auto q = NewQueueTaskFunc();
  std::mutex mu;
  std::vector<corekit::Args> got;
  q->ConfigTaskCallBackFunc([&](const corekit::Args& args) {
    std::lock_guard lock(mu);
    got.push_back(args);
  });
  q->Start();
  EXPECT_EQ(q->worker_num.load(), 1);
  ASSERT_FALSE(q->PushArgs(std::string("a"), int64_t{2}));
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mu);
    return got.size() == 1;
  }));
  EXPECT_EQ(std::any_cast<std::string>(got[0].at(0)), "a");
  EXPECT_EQ(std::any_cast<int64_t>(got[0].at(1)), 2);
  q->Stop();
  EXPECT_EQ(ErrText(q->PushArgs(1)), "任务已经请求停止！");
  EXPECT_EQ(q->worker_num.load(), 0);
}

TEST(QueueTaskTest, FullQueueRefusesAndStatusShowsIt) {
  auto q = NewQueueTaskFunc();
  EXPECT_EQ(q->StatusString(), "max_size:1024,remain:0,worknum:0/0");
  EXPECT_EQ(q->String(), R"({"max_size":1024,"remain":0,"worknum":0})");
  for (int i = 0; i < 1024; i++) ASSERT_FALSE(q->PushArgs(i));
  EXPECT_EQ(ErrText(q->PushArgs(0)), "队列超过堆积数量[1024]！");
  EXPECT_EQ(q->push_fail_cnt.load(), 1);
  q->ConfigMonitor(NewMonitorSpeedNTimeRec(), NewMonitorSpeedNTimeRec());
  ASSERT_TRUE(q->PopTaskArg().has_value());
  EXPECT_EQ(q->StatusString(), "max_size:1024,remain:1023,worknum:0/0,push_fail:1pop:0(s) 1push:0(s) 0");
  EXPECT_EQ(q->String(),
            R"({"max_size":1024,"remain":1023,"worknum":0,"push_fail_cnt":1,"pop":"0(s) 1","push":"0(s) 0"})");
}

TEST(QueueTaskTest, StartWithoutCallbackWarnsAndRunsOneIdleWorker) {
  auto q = NewQueueTaskFunc();
  q->ConfigWorkNum(0, 0);
  testing::internal::CaptureStderr();
  q->Start();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[QueueTask.Start()]回调事件没有赋值！");
  EXPECT_EQ(q->worker_num.load(), 1);
  EXPECT_EQ(q->max_work_cnt.load(), 1);
  ASSERT_FALSE(q->PushArgs(1));
  q->Stop();
  EXPECT_EQ(q->Count(), 1);  // idle workers take nothing
}

TEST(QueueTaskTest, IdlePauseOfZeroIsReplacedOnlyByTheNextSetting) {
  auto q = NewQueueTaskFunc();
  q->ConfigIdleSleepTime(2 * Second);
  EXPECT_EQ(q->interval_idle_sleep.load(), 2 * Second);
  q->ConfigIdleSleepTime(0);
  EXPECT_EQ(q->interval_idle_sleep.load(), 0);
  q->ConfigIdleSleepTime(2 * Second);
  EXPECT_EQ(q->interval_idle_sleep.load(), 100 * Millisecond);
}

TEST(QueueTaskTest, IntervalCallbackTakesBatches) {
  auto q = NewQueueTaskFunc();
  std::atomic<int64_t> taken{0}, batches{0};
  q->ConfigIntervalCallBack(5 * Millisecond, [&] {
    int64_t n = q->PopTaskArgMaxFunc(4, [](corekit::Args) { return true; });
    if (n > 0) batches++;
    taken += n;
  });
  for (int i = 0; i < 10; i++) ASSERT_FALSE(q->PushArgs(i));
  q->Start();
  EXPECT_TRUE(Eventually([&] { return taken == 10; }));
  EXPECT_EQ(batches.load(), 3);
  q->Stop();
}

TEST(QueueTaskTest, BacklogAddsWorkersUpToTheMaximum) {
  auto q = NewQueueTaskFunc();
  Gate gate;
  std::atomic<int> inside{0};
  std::vector<uint8_t> states;
  std::mutex mu;
  q->ConfigWorkCallBackCallBackFunc([&](WorkerRec& w, const corekit::Args&) {
    EXPECT_EQ(w.State(), 1);
    EXPECT_EQ(w.Owner(), q.get());
    inside++;
    gate.Pass();
  });
  q->ConfigIdleCallBackFunc([&](WorkerRec& w) {
    std::lock_guard lock(mu);
    states.push_back(w.State());
  });
  q->ConfigWorkNum(1, 3).Start();
  for (int i = 0; i < 6; i++) ASSERT_FALSE(q->PushArgs(i));
  EXPECT_TRUE(Eventually([&] { return inside == 3; }));
  EXPECT_EQ(q->worker_num.load(), 3);
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return inside == 6; }));
  q->Stop();
  std::lock_guard lock(mu);
  EXPECT_EQ(std::count(states.begin(), states.end(), 0), 3);  // each worker's last call
}

// An idle pause of 0 still adds up: the workers that a backlog added leave
// once it is gone.
TEST(QueueTaskTest, SurplusWorkersLeaveWithAnIdlePauseOfZero) {
  auto q = NewQueueTaskFunc();
  Gate gate;
  std::atomic<int> inside{0};
  q->ConfigTaskCallBackFunc([&](const corekit::Args&) {
    inside++;
    gate.Pass();
  });
  q->interval_idle_sleep = 0;
  q->ConfigWorkNum(1, 3).Start();
  for (int i = 0; i < 6; i++) ASSERT_FALSE(q->PushArgs(i));
  ASSERT_TRUE(Eventually([&] { return inside == 3; }));
  EXPECT_EQ(q->worker_num.load(), 3);
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return q->Count() == 0 && q->worker_num.load() == 1; }));
  q->Stop();
}

}  // namespace
}  // namespace utils
