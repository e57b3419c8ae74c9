#include "vek-plugs/sp/sputils/subchannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "corekit/clock.h"

namespace sputils {
namespace {

class SubchannelTest : public ::testing::Test {
 protected:
  subpub::SubCallback Count(const std::string& tag, bool take = true) {
    return [this, tag, take](const std::string& id, const std::string& topic, const corekit::Args&) {
      calls[tag + ":" + id + "@" + topic]++;
      return take;
    };
  }
  Subchannel hub;
  std::map<std::string, int> calls;
};

TEST_F(SubchannelTest, SubUnsubAndPubCountSessions) {
  EXPECT_EQ(hub.Pub("DATA", 0, {}), 0);
  EXPECT_EQ(hub.GetChannelCount(), 0);  // nobody subscribed: no record
  EXPECT_EQ(hub.Sub("s1", "DATA", Count("first")), 1);
  EXPECT_EQ(hub.Sub("s1", "DATA", Count("second")), 1);  // replaces the callback
  EXPECT_EQ(hub.Sub("s2", "DATA", Count("x")), 2);
  EXPECT_EQ(hub.Sub("s1", "", Count("empty")), 1);  // the empty text is a topic
  EXPECT_EQ(hub.Pub("DATA", 0, {}), 2);
  EXPECT_EQ(hub.Pub("", 0, {}), 1);
  EXPECT_EQ(calls, (std::map<std::string, int>{{"second:s1@DATA", 1}, {"x:s2@DATA", 1}, {"empty:s1@", 1}}));
  EXPECT_EQ(hub.Status(), "subtopic-n:2, channel:2, alive:2");

  EXPECT_EQ(hub.Unsub("nobody", "DATA"), std::make_pair(int64_t{2}, true));
  EXPECT_EQ(hub.Unsub("s1", "nosuch"), std::make_pair(int64_t{-1}, false));
  EXPECT_EQ(hub.Unsub("s1", "DATA"), std::make_pair(int64_t{1}, true));
  EXPECT_EQ(hub.Unsub("s2", "DATA"), std::make_pair(int64_t{0}, false));
  EXPECT_EQ(hub.GetChannelCount(), 1);
  EXPECT_EQ(hub.GetChannelSessionCount("DATA"), 0);
  EXPECT_EQ(hub.Status(), "subtopic-n:1, channel:1, alive:1");
}

TEST_F(SubchannelTest, MaximumStopsAfterThatManyTakers) {
  hub.Sub("no", "t", Count("no", false));
  for (const char* id : {"a", "b", "c"}) hub.Sub(id, "t", Count("yes"));
  struct Row {
    int64_t max;
    int64_t want;
  } rows[] = {{2, 2}, {0, 3}, {-1, 3}, {5, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.max);
    EXPECT_EQ(hub.Pub("t", row.max, {}), row.want);
  }
}

TEST_F(SubchannelTest, CleaningRemovesNothingWhileTopicsHaveSessions) {
  corekit::ScopedTestClock clock;
  hub.Sub("s", "a", Count("a"));
  hub.Sub("s", "b", Count("b"));
  clock.Advance(601 * corekit::Second);
  EXPECT_EQ(hub.CleanChannels(), 0);
  EXPECT_FALSE(hub.ClosePubChannel("a"));
  EXPECT_FALSE(hub.Close());
  EXPECT_EQ(hub.GetChannelCount(), 2);
}

TEST_F(SubchannelTest, CallbacksMayUseTheHub) {
  hub.Sub("relay", "in", [this](const std::string&, const std::string&, const corekit::Args& args) {
    hub.Sub("late", "out", Count("late"));
    hub.Unsub("relay", "in");
    return hub.Pub("out", 0, args) == 1;
  });
  EXPECT_EQ(hub.Pub("in", 0, {}), 1);
  EXPECT_EQ(hub.Pub("in", 0, {}), 0);
  EXPECT_EQ(calls, (std::map<std::string, int>{{"late:late@out", 1}}));
}

TEST_F(SubchannelTest, NoCallbackAfterUnsubReturns) {
  std::atomic<bool> gone{false};
  std::atomic<int> late{0};
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  hub.Sub("s", "t", [&](const std::string&, const std::string&, const corekit::Args&) {
    if (gone.load()) late++;
    delivered++;
    return true;
  });
  std::thread pub([&] {
    while (!stop.load()) hub.Pub("t", 0, {});
  });
  while (delivered.load() < 100) std::this_thread::yield();
  hub.Unsub("s", "t");
  gone.store(true);
  stop.store(true);
  pub.join();
  EXPECT_EQ(late.load(), 0);
}

}  // namespace
}  // namespace sputils
