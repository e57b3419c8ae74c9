#include "corekit/grouptask/group_task.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/tasks/test_waits.h"
#include "corekit/time_text.h"

namespace grouptask {
namespace {

using tasks::Gate;
using tasks::Eventually;

std::shared_ptr<GroupTask> Started(int64_t minWork, int64_t maxWork, int64_t queueSize) {
  auto gt = NewGroupTask();
  gt->ConfigMinWork(minWork);
  gt->ConfigMaxWork(maxWork);
  gt->ConfigChannelMaxQueueSize(queueSize);
  gt->Start();
  return gt;
}

// Posts a task that holds its group's run until the gate opens, and
// returns once the run has taken it.
void HoldGroup(GroupTask& gt, const std::any& gid, Gate& gate) {
  std::atomic<bool> taken{false};
  ASSERT_FALSE(gt.PostTaskFunc(gid, [&] {
    taken = true;
    gate.Pass();
  }));
  ASSERT_TRUE(Eventually([&] { return taken.load(); }));
}

TEST(GroupTaskTest, PerKeyOrderUnderLoad) {
  auto gt = Started(20, 128, 8192);
  constexpr int kThreads = 4, kPerThread = 5000, kKeys = 97;
  struct Key {
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlapped{false};
    std::mutex mu;
    std::vector<std::pair<int, int>> seen;  // (thread, seq)
  };
  std::vector<Key> keys(kKeys);
  std::atomic<int> ran{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const int k = (i * 7 + t) % kKeys;
        // Ids of two kinds: numbers and texts.
        std::any gid = k % 2 ? std::any(int64_t{k}) : std::any(corekit::Sprintf("key-%d", k));
        ASSERT_FALSE(gt->PostTaskFunc(gid, [&, k, t, i] {
          Key& key = keys[k];
          if (key.inFlight.fetch_add(1) != 0) key.overlapped = true;
          {
            std::lock_guard lk(key.mu);
            key.seen.emplace_back(t, i);
          }
          key.inFlight.fetch_sub(1);
          ran.fetch_add(1);
        }));
      }
    });
  }
  for (auto& p : posters) p.join();
  ASSERT_TRUE(Eventually([&] { return ran.load() == kThreads * kPerThread; })) << ran.load();
  for (int k = 0; k < kKeys; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(keys[k].overlapped.load());
    std::map<int, int> last;
    for (auto [t, i] : keys[k].seen) {
      auto it = last.find(t);
      if (it != last.end()) {
        EXPECT_LT(it->second, i);
      }
      last[t] = i;
    }
  }
  EXPECT_EQ(gt->taskcnt.load(), 0);
  EXPECT_EQ(gt->pushfailcnt.load(), 0);
}

// Regression: a task posted while its group's run is ending must not be
// left without a run. The poster spins on the previous task's flag so that
// its next post lands right when the run ends.
TEST(GroupTaskTest, TaskPostedAsTheRunEndsStillRuns) {
  auto gt = Started(2, 8, 64);
  std::atomic<int> done{0};
  for (int i = 1; i <= 5000; ++i) {
    ASSERT_FALSE(gt->PostTaskFunc(std::string("one"), [&] { done.fetch_add(1); }));
    const auto deadline = std::chrono::steady_clock::now() + tasks::kEventually;
    while (done.load() != i) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "task " << i << " never ran";
    }
  }
}

TEST(GroupTaskTest, TaskMayPostToItsOwnGroup) {
  auto gt = Started(2, 8, 64);
  std::vector<int> order;  // the group's run only, until all ran
  std::atomic<bool> finished{false};
  ASSERT_FALSE(gt->PostTaskFunc(int64_t{1}, [&] {
    order.push_back(1);
    EXPECT_FALSE(gt->PostTaskFunc(int64_t{1}, [&] {
      order.push_back(3);
      finished = true;
    }));
    order.push_back(2);
  }));
  ASSERT_TRUE(Eventually([&] { return finished.load(); }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(GroupTaskTest, FullGroupRefusesWithItsLimitAndOthersGoOn) {
  Gate gate;  // outlives the executor whose runs wait on it
  auto gt = Started(2, 8, 8192);
  HoldGroup(*gt, std::string("k"), gate);
  std::atomic<int> ran{0};
  for (int i = 0; i < 8192; ++i) ASSERT_FALSE(gt->PostTaskFunc(std::string("k"), [&] { ran++; })) << i;
  corekit::Error err = gt->PostTaskFunc(std::string("k"), [&] { ran++; });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "队列[k]超过堆积数量[8192]！");
  EXPECT_EQ(gt->pushfailcnt.load(), 1);
  EXPECT_NE(gt->GroupStatus(std::string("k")).find("task: 8192 (remain), 1(push fail)\n"), std::string::npos);
  std::atomic<bool> other{false};
  EXPECT_FALSE(gt->PostTaskFunc(int64_t{5}, [&] { other = true; }));
  EXPECT_TRUE(Eventually([&] { return other.load(); }));
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return ran.load() == 8192; }));
}

// Regression: a hand-over to the dispatcher that times out, and a run the
// pool refuses, used to leave tasks queued that never ran, reported as
// posted. Now every post either runs its task or fails.
TEST(GroupTaskTest, HandOverTimeoutAndPoolRefusalEitherRunOrFail) {
  // One worker, a pool queue of 8 runs, a dispatcher queue of 2.
  Gate gate;  // outlives the executor whose runs wait on it
  auto gt = Started(0, 1, 2);
  HoldGroup(*gt, std::string("hold"), gate);
  constexpr int kGroups = 13;
  std::vector<corekit::Error> errs(kGroups);
  std::vector<std::atomic<int>> runs(kGroups);
  for (int i = 0; i < kGroups; ++i) errs[i] = gt->PostTaskFunc(int64_t{i}, [&, i] { runs[i]++; });
  gate.Open();
  int failed = 0;
  for (int i = 0; i < kGroups; ++i) {
    SCOPED_TRACE(i);
    if (errs[i]) {
      ++failed;
      EXPECT_EQ(errs[i].Error(), corekit::Sprintf("队列[%d]投递超时,请重新进行压入！", i));
    } else {
      EXPECT_TRUE(Eventually([&] { return runs[i].load() == 1; }));
    }
  }
  EXPECT_GE(failed, 1);
  EXPECT_TRUE(Eventually([&] { return gt->taskcnt.load() == 0; }));
  for (int i = 0; i < kGroups; ++i) EXPECT_EQ(runs[i].load(), errs[i] ? 0 : 1) << i;
  // The refused runs are counted besides the failed posts.
  EXPECT_GT(gt->pushfailcnt.load(), failed);
}

TEST(GroupTaskTest, LoneTasksRunInParallelAndLeaveNoGroupBehind) {
  auto gt = Started(4, 4, 16);
  const int32_t groups = gt->ChannelSize(), records = gt->channel_obj_cnt.load();
  // Four lone tasks, each waiting for the others: each is a group of its own.
  std::atomic<int> inside{0}, ran{0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_FALSE(gt->PostLoneTaskFunc([&] {
      inside++;
      EXPECT_TRUE(Eventually([&] { return inside.load() == 4; }));
      ran++;
    }));
  }
  EXPECT_TRUE(Eventually([&] { return ran.load() == 4; }));
  EXPECT_EQ(gt->ChannelSize(), groups);
  EXPECT_TRUE(Eventually([&] { return gt->channel_obj_cnt.load() == records; })) << gt->channel_obj_cnt.load();
  gt->Close();
  EXPECT_EQ(gt->PostLoneTaskFunc([] {}).Error(), "[停止工作]不能压入任务");
  EXPECT_EQ(NewGroupTask()->PostLoneTaskFunc([] {}).Error(), "[停止工作]不能压入任务");
}

TEST(GroupTaskTest, StoppedGroupTaskRefusesAndRunsWhatIsLeftWithTheStopError) {
  auto idle = NewGroupTask();
  EXPECT_EQ(idle->PostTaskFunc(int64_t{1}, [] {}).Error(), "[停止工作]不能压入任务");

  Gate gate;  // outlives the executor whose runs wait on it
  auto gt = Started(1, 2, 16);
  HoldGroup(*gt, std::string("a"), gate);
  std::vector<std::string> errs;  // the group's run, then the closer
  for (int i = 0; i < 3; ++i) {
    auto rec = std::make_shared<groupTaskRec>();
    rec->Cb = [&](groupTaskRec& r) { errs.push_back(r.GetError().Error()); };
    ASSERT_FALSE(gt->postTask(std::string("a"), rec));
  }
  std::thread closer([&] { gt->Close(); });
  ASSERT_TRUE(Eventually([&] { return gt->isTerminated.load() == 1; }));
  EXPECT_EQ(gt->PostTaskFunc(std::string("a"), [] {}).Error(), "[停止工作]不能压入任务");
  gate.Open();
  closer.join();
  EXPECT_EQ(errs, std::vector<std::string>(3, "[工作停止]请勿执行耗时操作"));
  EXPECT_NE(gt->StatusString().find("状态:停止\r\n"), std::string::npos);
}

TEST(GroupTaskTest, IdleGroupsAreRemovedAfterTheirIdleTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  corekit::ScopedTestClock clock;
  auto gt = Started(1, 4, 16);
  auto runAndSettle = [&](const std::any& gid) {
    std::atomic<bool> ran{false};
    ASSERT_FALSE(gt->PostTaskFunc(gid, [&] { ran = true; }));
    ASSERT_TRUE(Eventually([&] {
      return ran.load() && gt->GroupStatus(gid).find("work: [0], 0/1(max)") != std::string::npos;
    }));
  };
  runAndSettle(std::string("a"));
  clock.Advance(30 * corekit::Second);
  runAndSettle(std::string("b"));
  clock.Advance(100 * corekit::Second);
  gt->checkTryCleanup();  // "a" idle 130 s, "b" 100 s
  EXPECT_EQ(gt->ChannelSize(), 1);
  EXPECT_EQ(gt->GroupStatus(std::string("a")), "NULL");
  EXPECT_NE(gt->GroupStatus(std::string("b")), "NULL");
  EXPECT_EQ(gt->LatestCleanupMsg(), corekit::Sprintf("[%s]清理[1]没有使用的通道", corekit::NowString()));

  clock.Advance(30 * corekit::Second);  // "b" idle 130 s, but the last clean-up was 30 s ago
  gt->checkTryCleanup();
  EXPECT_EQ(gt->ChannelSize(), 1);

  runAndSettle(std::string("a"));  // a new group, on the pooled record
  EXPECT_EQ(gt->ChannelSize(), 2);
  EXPECT_EQ(gt->channel_obj_cnt.load(), 2);
  unsetenv("TZ");
  tzset();
}

TEST(GroupTaskTest, StatusTextsAndListings) {
  Gate gate;  // outlives the executor whose runs wait on it
  auto gt = Started(2, 16, 32);
  EXPECT_EQ(gt->StatusString(),
            "状态:开启\r\n组数量:0\r\n线程池: busy/n/min/max:0/3/2/16, chan:0/128, terminated:0\r\n"
            "任务投递队列: 0/32\r\n当前任务:0\r\n任务计数: pushfail:0\r\n通道对象存活数:0 \r\n"
            "尚未执行完成任务组(最多罗列10组):\r\n");
  EXPECT_EQ(gt->GroupStatus(std::string("none")), "NULL");

  // 12 groups with queued tasks behind held ones, one idle group.
  for (int i = 0; i < 12; ++i) {
    HoldGroup(*gt, corekit::Sprintf("busy-%02d", i), gate);
    for (int k = 0; k <= i % 3; ++k) ASSERT_FALSE(gt->PostTaskFunc(corekit::Sprintf("busy-%02d", i), [] {}));
  }
  ASSERT_FALSE(gt->PostTaskFunc(std::string("idle"), [] {}));
  ASSERT_TRUE(Eventually([&] { return gt->GroupStatus(std::string("idle")).find("work: [0]") != std::string::npos; }));

  std::string status = gt->StatusString();
  const std::string heading = "尚未执行完成任务组(最多罗列10组):\r\n";
  std::string listing = status.substr(status.find(heading) + heading.size());
  EXPECT_NE(listing.find("\r\n10\r\nid: "), std::string::npos);
  EXPECT_EQ(listing.find("\r\n11\r\n"), std::string::npos);
  EXPECT_EQ(listing.find("id: idle\n"), std::string::npos);

  std::string found = gt->DetailsEx2(true, 0, "busy-0", "busy-05");
  EXPECT_NE(found.find("9\r\nid: busy-0"), std::string::npos);
  EXPECT_EQ(found.find("10\r\n"), std::string::npos);
  EXPECT_EQ(found.find("busy-05"), std::string::npos);
  // The busiest first: the first group held is listed first.
  EXPECT_EQ(found.rfind("1\r\nid: busy-00\n", 0), 0u) << found;
  EXPECT_NE(gt->DetailsEx(true, 0).find("id: idle\n"), std::string::npos);
  gate.Open();
}

TEST(GroupTaskTest, DefaultGroupTaskIsSharedAndStarted) {
  auto a = DefaultGroupTask();
  EXPECT_EQ(a, DefaultGroupTask());
  EXPECT_TRUE(checkDefaultWorkers());
  EXPECT_NE(a->StatusString().find("线程池: busy/n/min/max:0/21/20/128, chan:0/32768"), std::string::npos);
  std::atomic<bool> ran{false};
  ASSERT_FALSE(a->PostTaskFunc(std::string("appstartup"), [&] { ran = true; }));
  EXPECT_TRUE(Eventually([&] { return ran.load(); }));
}

}  // namespace
}  // namespace grouptask
