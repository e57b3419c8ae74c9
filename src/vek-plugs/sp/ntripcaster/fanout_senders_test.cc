#include "vek-plugs/sp/ntripcaster/fanout_senders.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "corekit/tasks/test_waits.h"

namespace ntripcaster {
namespace {

// One sender runs its tasks in order while another goes on beside it, and
// a full sender refuses at once instead of holding the poster.
TEST(FanoutSendersTest, EachSenderKeepsItsOrderRunsBesideTheOthersAndRefusesWhenFull) {
  FanoutSenders senders(2, 2);
  EXPECT_EQ(senders.Size(), 2u);
  EXPECT_NE(senders.Pick() % 2, senders.Pick() % 2);
  tasks::Gate gate;
  std::atomic<bool> held{false};
  std::mutex mu;
  std::vector<int> ran;  // guarded by mu
  auto record = [&](int i) {
    return [&, i] {
      std::lock_guard lock(mu);
      ran.push_back(i);
    };
  };
  ASSERT_TRUE(senders.Post(0, [&] {
    held = true;
    gate.Pass();
  }));
  ASSERT_TRUE(tasks::Eventually([&] { return held.load(); }));
  EXPECT_TRUE(senders.Post(0, record(1)));
  EXPECT_TRUE(senders.Post(2, record(2)));  // sender 0 again
  EXPECT_FALSE(senders.Post(0, record(99)));
  // Sender 1 is not behind sender 0.
  EXPECT_TRUE(senders.Post(1, record(10)));
  EXPECT_TRUE(tasks::Eventually([&] {
    std::lock_guard lock(mu);
    return ran == std::vector<int>{10};
  }));
  gate.Open();
  EXPECT_TRUE(tasks::Eventually([&] {
    std::lock_guard lock(mu);
    return ran == std::vector<int>{10, 1, 2};
  }));
}

}  // namespace
}  // namespace ntripcaster
