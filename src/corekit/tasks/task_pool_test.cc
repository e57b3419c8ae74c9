#include "corekit/tasks/task_pool.h"

#include <gtest/gtest.h>

#include <thread>

#include "corekit/catch_panic.h"
#include "corekit/tasks/test_waits.h"

namespace tasks {
namespace {

// A task that holds its worker until the gate opens.
RunableProc Hold(Gate& gate) {
  return [&gate](TaskWorker&, const corekit::Args&) { gate.Pass(); };
}

TEST(TaskPoolTest, DefaultsAndCoreWorkers) {
  auto pool = NewTaskPool(0);
  EXPECT_EQ(pool->Status(), "busy/n/min/max:0/0/8/1024, chan:0/4096, terminated:0");
  pool->WorkMin = 20;
  pool->RunMinWorkers();
  EXPECT_EQ(pool->WorkNum(), 21) << "one for every count up to and including the minimum";
}

TEST(TaskPoolTest, GrowsWhileAllBusyAndShedsIdleWorkers) {
  Gate gate;
  auto pool = NewTaskPool(16);
  pool->WorkMin = 1;
  pool->WorkMax = 4;
  pool->WorkIdle = 100 * corekit::Millisecond;
  pool->RunMinWorkers();
  ASSERT_EQ(pool->WorkNum(), 2);
  // Two idle core workers: posts start no one.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pool->PostTask(Hold(gate)));
    ASSERT_TRUE(Eventually([&] { return pool->BusyCnt.load() == i + 1; }));
  }
  EXPECT_EQ(pool->WorkNum(), 2);
  // Every worker busy: each post adds one, up to the maximum.
  for (int i = 2; i < 5; ++i) {
    ASSERT_TRUE(pool->PostTask(Hold(gate)));
    EXPECT_EQ(pool->WorkNum(), std::min(i + 1, 4));
    if (i < 4) {
      ASSERT_TRUE(Eventually([&] { return pool->BusyCnt.load() == i + 1; }));
    }
  }
  gate.Open();
  // Released once they have stood idle a whole period, down to the
  // minimum.
  EXPECT_TRUE(Eventually([&] { return pool->WorkNum() == 1; })) << pool->Status();
  pool->Close();
  EXPECT_EQ(pool->WorkNum(), 0);
}

// Process-wide pools are never closed: a worker that left must not stay
// behind as a finished thread nobody joins (under ThreadSanitizer such a
// thread at exit is a reported leak, which fails this test).
TEST(TaskPoolTest, WorkersThatLeaveAreNotHeldUntilExit) {
  Gate gate;
  static TaskPool& pool = *new TaskPool(16);  // never closed, as the process's own
  pool.WorkMin = 0;
  pool.WorkMax = 3;
  pool.WorkIdle = 100 * corekit::Millisecond;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool.PostTask(Hold(gate)));
    ASSERT_TRUE(Eventually([&] { return pool.BusyCnt.load() == i + 1; }));
  }
  ASSERT_EQ(pool.WorkNum(), 3);
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return pool.WorkNum() == 0; })) << pool.Status();
}

TEST(TaskPoolTest, FailingTaskEndsOnlyItsWorker) {
  corekit::SetPanicHook([](const corekit::Panic&, const corekit::Args&) {});
  auto pool = NewTaskPool(4);
  pool->WorkMin = 0;
  pool->RunMinWorkers();
  ASSERT_TRUE(pool->PostTask([](TaskWorker&, const corekit::Args&) { throw corekit::Panic("task"); }));
  ASSERT_TRUE(Eventually([&] { return pool->WorkNum() == 0; }));
  std::atomic<int64_t> got{0};
  ASSERT_TRUE(pool->PostTask([&](TaskWorker& w, const corekit::Args& args) {
    EXPECT_EQ(w.Owner, pool.get());
    EXPECT_NE(w.ThreadID.load(), 0u);
    got = std::any_cast<int64_t>(args.at(0));
  }, 42));
  EXPECT_TRUE(Eventually([&] { return got.load() == 42; })) << "the next post starts a worker";
  corekit::SetPanicHook(nullptr);
}

// A pool of one worker, held by a gated task.
std::shared_ptr<TaskPool> HeldSingleWorkerPool(int64_t size, Gate& gate) {
  auto pool = NewTaskPool(size);
  pool->WorkMin = 0;
  pool->WorkMax = 1;
  pool->RunMinWorkers();
  EXPECT_TRUE(pool->PostTask(Hold(gate)));
  EXPECT_TRUE(Eventually([&] { return pool->BusyCnt.load() == 1; }));
  return pool;
}

TEST(TaskPoolTest, CloseRefusesPostsAndDropsQueuedTasks) {
  Gate gate;
  auto pool = HeldSingleWorkerPool(4, gate);
  std::atomic<int> ran{0};
  ASSERT_TRUE(pool->PostTask([&](TaskWorker&, const corekit::Args&) { ran++; }));
  std::thread closer([&] { pool->Close(); });
  ASSERT_TRUE(Eventually([&] { return pool->IsTerminated(); }));
  EXPECT_FALSE(pool->PostTask([&](TaskWorker&, const corekit::Args&) { ran++; }));
  gate.Open();
  closer.join();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(pool->WorkNum(), 0);
  EXPECT_NE(pool->Status().find("terminated:1"), std::string::npos);
}

TEST(TaskPoolTest, FullQueueRefusesAfterOneSecond) {
  Gate gate;
  auto pool = HeldSingleWorkerPool(1, gate);  // room for 4
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool->PostTask([](TaskWorker&, const corekit::Args&) {}));
  EXPECT_FALSE(pool->PostTask([](TaskWorker&, const corekit::Args&) {}));
  EXPECT_EQ(pool->GetTaskNum(), 4);
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return pool->GetTaskNum() == 0; }));
}

}  // namespace
}  // namespace tasks
