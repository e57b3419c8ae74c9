#include "vek-plugs/sp/tcpnode/lane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "corekit/grouptask/group_task.h"
#include "corekit/tasks/test_waits.h"

namespace tcpnode {
namespace {

TEST(LaneTest, WorkRunsInOrderOffThePostersThread) {
  auto lane = std::make_shared<Lane>(1 << 20);
  std::mutex mu;
  std::vector<int> ran;
  std::atomic<bool> onPoster{false};
  const auto poster = std::this_thread::get_id();
  for (int i = 0; i < 500; i++) {
    lane->Post([&, i] {
      if (std::this_thread::get_id() == poster) onPoster = true;
      EXPECT_TRUE(Lane::InLane());
      std::lock_guard lock(mu);
      ran.push_back(i);
    });
  }
  ASSERT_TRUE(tasks::Eventually([&] {
    std::lock_guard lock(mu);
    return ran.size() == 500;
  }));
  for (int i = 0; i < 500; i++) EXPECT_EQ(ran[i], i);
  EXPECT_FALSE(onPoster.load());
  EXPECT_FALSE(Lane::InLane());
}

TEST(LaneTest, OverItsBoundTheProducerPausesUntilHalfIsDone) {
  auto lane = std::make_shared<Lane>(100);
  std::atomic<int> resumed{0};
  std::atomic<size_t> pausedAtResume{1};
  lane->SetResume([&] {
    pausedAtResume = lane->Paused();
    resumed++;
  });
  tasks::Gate gate;
  EXPECT_TRUE(lane->Post([&] { gate.Pass(); }, 60));
  EXPECT_FALSE(lane->Post([] {}, 60));
  EXPECT_TRUE(lane->Paused());
  EXPECT_EQ(resumed.load(), 0);
  gate.Open();
  ASSERT_TRUE(tasks::Eventually([&] { return resumed.load() == 1; }));
  EXPECT_EQ(pausedAtResume.load(), 0u);
  EXPECT_FALSE(lane->Paused());
}

// Drained holds only once every item has run to its end: an item still
// running counts, though nothing is queued behind it.
TEST(LaneTest, DrainedOnceEveryItemHasRunToItsEnd) {
  auto lane = std::make_shared<Lane>(1 << 20);
  EXPECT_TRUE(lane->Drained());
  tasks::Gate gate;
  std::atomic<bool> running{false};
  lane->Post([&] {
    running = true;
    gate.Pass();
  });
  ASSERT_TRUE(tasks::Eventually([&] { return running.load(); }));
  EXPECT_FALSE(lane->Drained());
  lane->Post([] {});
  EXPECT_FALSE(lane->Drained());
  gate.Open();
  EXPECT_TRUE(tasks::Eventually([&] { return lane->Drained(); }));
}

// A connection's lane each: churned connections leave no groups behind.
TEST(LaneTest, ALaneThatRanDryHoldsNoWorkerGroupAndMakesItAgainForMoreWork) {
  auto workers = grouptask::DefaultGroupTask();
  const int32_t before = workers->ChannelSize();
  std::atomic<int> ran{0};
  std::vector<std::shared_ptr<Lane>> lanes;
  for (int i = 0; i < 100; i++) {
    lanes.push_back(std::make_shared<Lane>(1 << 20));
    lanes.back()->Post([&] { ran++; });
  }
  ASSERT_TRUE(tasks::Eventually([&] { return ran.load() == 100; }));
  // The lanes live on, idle: their groups go once each drain ends (a lane
  // of an earlier test in this process may still be giving its own back).
  EXPECT_TRUE(tasks::Eventually([&] { return workers->ChannelSize() <= before; })) << workers->ChannelSize();
  for (auto& lane : lanes) lane->Post([&] { ran++; });
  ASSERT_TRUE(tasks::Eventually([&] { return ran.load() == 200; }));
  EXPECT_TRUE(tasks::Eventually([&] { return workers->ChannelSize() <= before; })) << workers->ChannelSize();
}

}  // namespace
}  // namespace tcpnode
