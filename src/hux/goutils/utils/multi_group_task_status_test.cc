/*
 * Checks the executor's status texts, key listings, idle clean-up and overdue-run check through
 * its public calls. Listing tests use executors that were never started, so that queued tasks stay
 * where they are and the texts can be compared exactly. The time-dependent tests install a test
 * clock before making the executor and advance it by hand, while Eventually waits for the real
 * worker threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "corekit/clock.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

using corekit::Second;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(MultiGroupTaskStatusTest, NewExecutorTexts) {
  auto t0 = NewMultiGroupTask();
  EXPECT_EQ(t0->StatusSimpleString(), "group:0, workers[0]:0 (10->128), task:0, push:0(s) 0, pop:0(s) 0, pushfail:0");
  EXPECT_EQ(t0->StatusString(),
            "状态:开启\r\n组数量:0\r\n信号组数量:0, 信号数量:0\r\n线程池:0 (10->128), type:0\r\n当前任务:0\r\n"
            "任务计数:push:0(s) 0, pop:0(s) 0, pushfail:0\r\n通道对象存活数:0 \r\n"
            "尚未执行完成任务组(最多罗列10组):\r\n");
  auto t2 = NewMultiGroupTask();
  // Before Start there is no pool and no post channel, so the text after "workers[2]:" is empty
  // and the channel reads 0/0.
  t2->ConfigWorkType(2);
  EXPECT_EQ(t2->StatusSimpleString(),
            "group:0, workers[2]:, task:0, cmdpost-chan-size:0/0, push:0(s) 0, pop:0(s) 0, pushfail:0");
  EXPECT_EQ(t2->GroupStatus(std::string("none")), "NULL");
  EXPECT_EQ(t2->GroupSimpleStatus(std::string("none")), "NULL");
  t2->ConfigChannelMaxQueueSize(16).Start();
  EXPECT_NE(t2->StatusSimpleString().find(", cmdpost-chan-size:0/32, "), std::string::npos);
  t2->Stop();
  EXPECT_EQ(t2->StatusString().rfind("状态:停止\r\n", 0), 0u);
}

TEST(MultiGroupTaskStatusTest, ListingsShowBusyKeysFirstAndCutLongKeys) {
  auto queued = NewMultiGroupTask();  // never started: tasks stay queued
  for (int64_t k = 0; k < 12; k++) ASSERT_FALSE(queued->PostTaskFunc(k, [] {}));
  const std::string longKey(100, 'z');
  ASSERT_FALSE(queued->PostTaskFunc(longKey, [] {}));
  ASSERT_FALSE(queued->PostTaskFunc(longKey, [] {}));
  std::string status = queued->StatusString();
  // Thirteen keys have queued tasks, twelve numbers and the long one, but the status text stops at
  // ten. The leading newline ends each entry's number line.
  EXPECT_EQ(Count(status, "\nid: "), 10u) << status;
  // The key with more queued tasks comes first.
  EXPECT_NE(status.find("尚未执行完成任务组(最多罗列10组):\r\n1\r\nid: " + std::string(64, 'z') + "\n"), std::string::npos)
      << status;
  // A limit of 0 lifts the cut, so all thirteen appear.
  EXPECT_EQ(Count(queued->DetailsEx(false, 0), "id: "), 13u);
  EXPECT_EQ(queued->GroupStatus(longKey).rfind("id: " + std::string(64, 'z') + "\n", 0), 0u);

  auto refused = NewMultiGroupTask();
  refused->ConfigWorkType(2);  // not started: keys are made, tasks refused
  ASSERT_TRUE(refused->PostTaskFunc(std::string("idle"), [] {}));
  // The refused post left a key with nothing queued and nothing running, which only a listing of
  // all keys shows.
  EXPECT_EQ(refused->DetailsEx(false, 0), "");
  EXPECT_EQ(refused->Details(true).rfind("1\r\nid: idle\n", 0), 0u);
  // The exclude text drops the key even though all is set.
  EXPECT_EQ(refused->DetailsEx2(true, 0, "", "idle"), "");
}

TEST(MultiGroupTaskStatusTest, IdleKeyIsRemovedAfterTheTimeoutAndMadeAfreshByItsNextPost) {
  corekit::ScopedTestClock clock;
  auto task = NewMultiGroupTask();
  task->ConfigWorkType(1);
  task->Start();
  ASSERT_TRUE(task->PostTaskFuncAndWait(std::string("k"), kEventuallyDuration, [] {}).first);
  ASSERT_FALSE(task->PostTaskFunc(std::string("never"), [] {}));  // its counters get reset
  // Both tasks must be finished first, because a key with queued or claimed work is not marked.
  ASSERT_TRUE(Eventually([&] { return task->TaskCnt() == 0; }));
  task->doIdle();  // the first pass: nothing idle long enough
  EXPECT_EQ(task->ChannelSize(), 2);
  // One step satisfies two checks: doIdle cleans up again only when its last pass is older than
  // the timeout, and the keys themselves must have been idle for that long.
  clock.Advance(121 * Second);
  ASSERT_TRUE(Eventually([&] {
    // Repeated because doIdle returns at once while another thread is inside it.
    task->doIdle();
    return task->ChannelSize() == 0;
  }));
  EXPECT_EQ(task->GroupStatus(std::string("k")), "NULL");
  EXPECT_NE(task->StatusString().find("没有使用的通道"), std::string::npos);
  ASSERT_TRUE(task->PostTaskFuncAndWait(std::string("k"), kEventuallyDuration, [] {}).first);
  // Counters start again at 0; the run gives its claim back just after the function.
  EXPECT_TRUE(Eventually([&] {
    return task->GroupSimpleStatus(std::string("k")).rfind("work: 0/1(max), task(remain/fail/total):0/0/1, goid:", 0) == 0;
  }));
  task->Stop();
}

TEST(MultiGroupTaskStatusTest, KeyRunLongerThanTenSecondsIsAbnormal) {
  corekit::ScopedTestClock clock;
  auto task = NewMultiGroupTask();
  task->ConfigWorkType(2);
  task->Start();
  Gate gate;
  std::atomic<bool> in{false};
  ASSERT_FALSE(task->PostTaskFunc(std::string("slow"), [&] {
    in = true;
    gate.Pass();
  }));
  ASSERT_TRUE(Eventually([&] { return in.load(); }));
  // The test clock has not moved since the run began, so its busy time is still 0.
  EXPECT_FALSE(task->CheckAbnormal());
  // Eleven seconds is over the ten-second bound of IsAbnormal, and the error gives the time in
  // milliseconds, 11000.
  clock.Advance(11 * Second);
  corekit::Error err = task->CheckAbnormal();
  EXPECT_EQ(err ? err.Error() : "", "[slow]执行超时(11000)ms");
  // Opened before Stop so that the blocked run can end.
  gate.Open();
  task->Stop();
}

}  // namespace
}  // namespace utils
