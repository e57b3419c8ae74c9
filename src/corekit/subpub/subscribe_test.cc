#include "corekit/subpub/subscribe.h"

#include <gtest/gtest.h>

#include <map>

#include "corekit/clock.h"

namespace subpub {
namespace {

class SubscribeTest : public ::testing::Test {
 protected:
  SubCallback Count(bool take = true) {
    return [this, take](const std::string& id, const std::string& topic, const corekit::Args&) {
      calls[id + "@" + topic]++;
      return take;
    };
  }
  Subscribe hub;
  std::map<std::string, int> calls;
};

TEST_F(SubscribeTest, PublishLeavesAChannelAndReachesMatchingPatterns) {
  EXPECT_EQ(hub.Pub("a/b", 0, {}), 0);
  EXPECT_EQ(hub.Status(), "subtopic-n:0, channel:1, sess:0");
  hub.Sub("late", "a/+", Count());  // the channel exists: bound at once
  hub.Sub("early", "x/#", Count());
  EXPECT_EQ(hub.Pub("a/b", 0, {}), 1);
  EXPECT_EQ(hub.Pub("x/y/z", 0, {}), 1);  // channel built now, from the pattern
  EXPECT_EQ(hub.Pub("x", 0, {}), 1);
  EXPECT_EQ(hub.Pub("a/b/c", 0, {}), 0);
  EXPECT_EQ(calls, (std::map<std::string, int>{{"late@a/b", 1}, {"early@x/y/z", 1}, {"early@x", 1}}));
  EXPECT_EQ(hub.Status(), "subtopic-n:2, channel:4, sess:2");
}

TEST_F(SubscribeTest, TwoPatternsOfOneIdCallItOnceUntilBothAreGone) {
  hub.Sub("s", "dev/+", Count());
  hub.Sub("s", "dev/#", Count());
  EXPECT_EQ(hub.Pub("dev/1", 0, {}), 1);
  EXPECT_TRUE(hub.Unsub("s", "dev/#"));
  EXPECT_EQ(hub.Pub("dev/1", 0, {}), 1);
  EXPECT_TRUE(hub.Unsub("s", "dev/+"));
  EXPECT_EQ(hub.Pub("dev/1", 0, {}), 0);
  EXPECT_EQ(calls["s@dev/1"], 2);
  EXPECT_FALSE(hub.Unsub("s", "dev/+"));
  EXPECT_FALSE(hub.Unsub("s", ""));
  EXPECT_EQ(hub.UnsubR("s", "dev/+"), -1);
}

TEST_F(SubscribeTest, MaxAndFalseAnswers) {
  hub.Sub("no", "t", Count(false));
  hub.Sub("y1", "#", Count());
  hub.Sub("y2", "+", Count());
  EXPECT_EQ(hub.Pub("t", 0, {}), 2);
  EXPECT_EQ(calls["no@t"], 1);
  EXPECT_EQ(hub.Pub("t", 1, {}), 1);
  EXPECT_EQ(calls["y1@t"] + calls["y2@t"], 3);
}

TEST_F(SubscribeTest, EmptyPatternOnlyThroughSubR) {
  hub.Sub("a", "", Count());
  EXPECT_EQ(hub.TopicCount(), 0);
  EXPECT_EQ(hub.SubR("a", "", Count()), 1);
  hub.Sub("plus", "+", Count());
  hub.Sub("hash", "#", Count());
  EXPECT_EQ(hub.Pub("", 0, {}), 3);
  EXPECT_EQ(hub.GetTopicSubCount(""), 1);
  EXPECT_EQ(hub.UnsubR("a", ""), 0);
  EXPECT_EQ(hub.GetTopicSubCount(""), 0);
}

TEST_F(SubscribeTest, CountsAndDetail) {
  hub.Sub("1", "b/#", Count());
  hub.Sub("2", "b/#", Count());
  hub.Sub("1", "a", Count());
  EXPECT_EQ(hub.SubR("3", "a", Count()), 2);
  EXPECT_EQ(hub.GetTopicSubCount("b/#"), 2);
  EXPECT_EQ(hub.GetTopicSubCount("zz"), 0);
  EXPECT_EQ(hub.TopicCount(), 2);
  EXPECT_EQ(hub.Count(), 4);
  EXPECT_EQ(hub.StatusDetail(), "topic:2,a:2,b/#:2");
  EXPECT_EQ(hub.UnsubR("1", "a"), 1);
}

TEST_F(SubscribeTest, CloseDropsPatternsButChannelsKeepTheirSubscribers) {
  hub.Sub("s", "t/#", Count());
  hub.Pub("t/1", 0, {});
  EXPECT_TRUE(hub.Close() == corekit::Error());
  EXPECT_EQ(hub.TopicCount(), 0);
  EXPECT_EQ(hub.Pub("t/1", 0, {}), 1);
  EXPECT_EQ(hub.Pub("t/2", 0, {}), 0);
  EXPECT_FALSE(hub.ClosePubChannel("t/1"));
  EXPECT_TRUE(hub.ClosePubChannel("t/2"));
  EXPECT_FALSE(hub.ClosePubChannel("t/2"));
}

TEST_F(SubscribeTest, CleanChannelsRemovesIdleChannelsWithoutSubscribers) {
  corekit::ScopedTestClock clock(corekit::Time::FromUnix(1'000'000));
  hub.Sub("s", "kept", Count());
  hub.Pub("old", 0, {});
  hub.Pub("kept", 0, {});
  clock.Advance(1 * corekit::Second);
  hub.Pub("recent", 0, {});
  clock.Advance(600 * corekit::Second);  // old: 601 s, recent: 600 s
  EXPECT_EQ(hub.CleanChannels(), 1);
  EXPECT_EQ(hub.Status(), "subtopic-n:1, channel:2, sess:1");
  EXPECT_EQ(hub.CleanChannels(), 0);
  clock.Advance(1 * corekit::Second);
  EXPECT_EQ(hub.CleanChannels(), 1);
  EXPECT_EQ(hub.Pub("kept", 0, {}), 1);
}

}  // namespace
}  // namespace subpub
