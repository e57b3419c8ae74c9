#include "hux/goutils/utils/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "corekit/files_testing.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

TEST(TaskPool, NewPoolSizesItsQueueAndStartsNothing) {
  auto pool = NewTaskPool(0);
  EXPECT_EQ(pool->Status(), "busy/n/min/max:0/0/8/1024, chan:0/4096, terminated:0");
  EXPECT_EQ(NewTaskPool(3)->Status(), "busy/n/min/max:0/0/8/1024, chan:0/12, terminated:0");
}

TEST(TaskPool, RunMinWorkersStartsOneMoreThanTheMinimum) {
  auto pool = NewTaskPool(4);
  pool->WorkMin = 2;
  pool->RunMinWorkers();
  EXPECT_TRUE(Eventually([&] { return pool->WorkNum() == 3; }));
  std::atomic<int> ran{0};
  for (int i = 0; i < 10; i++) EXPECT_TRUE(pool->PostTask([&](TaskWorker& w, const corekit::Args& args) {
    EXPECT_NE(w.GoID, 0u);
    EXPECT_TRUE(w.Fixed);
    ran += static_cast<int>(std::any_cast<int64_t>(args.at(0)));
  }, corekit::MakeArgs(2)));
  EXPECT_TRUE(Eventually([&] { return ran == 20; }));
  pool->Close();
  EXPECT_EQ(pool->WorkNum(), 0);
  EXPECT_EQ(pool->TaskPop.load(), pool->TaskPush.load());
}

// A pool of one worker held inside its first task until the gate opens.
class HeldPoolTest : public ::testing::Test {
 protected:
  void Hold(int64_t size) {
    pool = NewTaskPool(size);
    pool->WorkMax = 1;
    ASSERT_TRUE(pool->PostTask(task, {}));
    ASSERT_TRUE(Eventually([&] { return pool->BusyCnt == 1; }));
  }
  // The workers hold the pool: close it before the fields they use end.
  void TearDown() override {
    gate.Open();
    if (pool) pool->Close();
  }

  Gate gate;
  std::atomic<int> ran{0};
  RunableProc task = [this](TaskWorker&, const corekit::Args&) {
    gate.Pass();
    ran++;
  };
  std::shared_ptr<TaskPool> pool;
};

TEST_F(HeldPoolTest, AtTheMaximumPostsQueueAndAFullQueueMakesThePosterWait) {
  Hold(1);  // room for 4 items
  for (int i = 0; i < 4; i++) ASSERT_TRUE(pool->PostTask(task, {}));
  EXPECT_EQ(pool->WorkNum(), 1);
  EXPECT_EQ(pool->GetTaskNum(), 4);

  BlockingCall poster([&] { EXPECT_TRUE(pool->PostTask(task, {})); });
  EXPECT_TRUE(poster.Blocked());
  gate.Open();
  poster.Join();
  EXPECT_TRUE(Eventually([&] { return ran == 6; }));
  EXPECT_EQ(pool->WorkNum(), 1);
  pool->Close();
}

TEST_F(HeldPoolTest, CloseDropsQueuedTasksAndRefusesPosts) {
  Hold(8);
  for (int i = 0; i < 3; i++) ASSERT_TRUE(pool->PostTask(task, {}));
  std::thread closer([&] { pool->Close(); });
  ASSERT_TRUE(Eventually([&] { return pool->IsTerminated(); }));
  EXPECT_FALSE(pool->PostTask(task, {}));
  gate.Open();
  closer.join();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(pool->WorkNum(), 0);
  EXPECT_EQ(pool->Status(), "busy/n/min/max:0/0/8/1, chan:0/32, terminated:1");
}

TEST(TaskPool, FailingTaskEndsItsWorkerAndTheNextPostStartsAnother) {
  corekit::TempDir tmp;
  std::string saved = DumpDirectory();
  SetDumpDirectory(tmp / "log/");
  auto pool = NewTaskPool(4);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(pool->PostTask([](TaskWorker&, const corekit::Args&) { throw std::runtime_error("task failed"); }, {}));
  EXPECT_TRUE(Eventually([&] { return pool->TaskPop == 1 && pool->WorkNum() == 0; }));
  EXPECT_EQ(pool->BusyCnt, 0);
  std::atomic<bool> ran{false};
  ASSERT_TRUE(pool->PostTask([&](TaskWorker&, const corekit::Args&) { ran = true; }, {}));
  EXPECT_TRUE(Eventually([&] { return ran.load(); }));
  testing::internal::GetCapturedStdout();
  pool->Close();
  SetDumpDirectory(saved);
}

TEST(TaskPool, IdleSurplusWorkersAreShedOncePerSecond) {
  auto pool = NewTaskPool(16);
  pool->WorkMin = 1;
  pool->WorkIdle = corekit::Second;  // the shedding tick's own period
  Gate gate;
  // Every post finds every worker busy: two non-fixed workers.
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(pool->PostTask([&](TaskWorker&, const corekit::Args&) { gate.Pass(); }, {}));
    ASSERT_TRUE(Eventually([&] { return pool->BusyCnt == i + 1; }));
  }
  EXPECT_EQ(pool->WorkNum(), 2);
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return pool->WorkNum() == 1; }));
  // The shedding tick comes once a second: let one pass at the minimum.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(pool->WorkNum(), 1);  // never below the minimum
  pool->Close();
}

}  // namespace
}  // namespace utils
