#include "vek-plugs/sp/sputils/channel_cleaning.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "corekit/clock.h"
#include "corekit/tasks/test_waits.h"

namespace sputils {
namespace {

// Idle channels go, also those a live pattern matches (a publication makes
// them again); a channel whose handle is held stays.
TEST(ChannelCleaningTest, IdleChannelsGoWhileHeldOnesStay) {
  corekit::ScopedTestClock clock;
  auto hub = NewSubscribe();
  hub->Sub("s1", "kept/+", [](const std::string&, const std::string&, const corekit::Args&) { return true; });
  for (const char* topic : {"gone/1", "gone/2", "kept/1"}) hub->Pub(topic, 0, {});
  auto held = hub->CheckGetPubChannelAddRef("held");
  ASSERT_EQ(hub->Status(), "subTopicN:1, channel:4, topicSessN:1");
  ASSERT_FALSE(StartChannelCleaning("test-owner", hub));
  // The patrol thread takes the entry in its own time; the clock moves on
  // until a pass has run it.
  EXPECT_TRUE(tasks::Eventually([&] {
    clock.Advance(kChannelCleanInterval);
    return hub->Status() == "subTopicN:1, channel:1, topicSessN:1";
  })) << hub->Status();
  StopChannelCleaning("test-owner");
  EXPECT_EQ(hub->Pub("kept/1", 0, {}), 1);
}

}  // namespace
}  // namespace sputils
