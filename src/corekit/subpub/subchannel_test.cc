#include "corekit/subpub/subchannel.h"

#include <gtest/gtest.h>

#include "corekit/clock.h"
#include "corekit/subpub/default_hubs.h"

namespace subpub {
namespace {

// A subscriber that records its calls and answers a fixed flag.
struct Recorder {
  SubCallback Fn(bool take = true) {
    return [this, take](const std::string& id, const std::string& topic, const corekit::Args& args) {
      calls.push_back(id + "@" + topic + "#" + std::to_string(args.size()));
      return take;
    };
  }
  std::vector<std::string> calls;
};

TEST(SubchannelTest, PubCountsTakersAndStopsAtMax) {
  Subchannel hub;
  Recorder r;
  hub.Sub("no1", "DATA", r.Fn(false));
  hub.Sub("yes1", "DATA", r.Fn(true));
  hub.Sub("yes2", "DATA", r.Fn(true));
  hub.Sub("other", "DATA2", r.Fn(true));
  EXPECT_EQ(hub.Pub("DATA", 0, corekit::MakeArgs(0, "x")), 2);
  EXPECT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(hub.Pub("DATA", -1, {}), 2);
  r.calls.clear();
  EXPECT_EQ(hub.Pub("DATA", 1, {}), 1);
  EXPECT_EQ(std::count_if(r.calls.begin(), r.calls.end(), [](auto& c) { return c.starts_with("yes"); }), 1);
}

TEST(SubchannelTest, RecordsLiveWhileTheyHaveSubscribers) {
  Subchannel hub;
  Recorder r;
  EXPECT_EQ(hub.Status(), "subtopic-n:0, channel:0, alive:0");
  EXPECT_EQ(hub.Pub("nobody", 0, {}), 0);
  EXPECT_EQ(hub.GetChannelCount(), 0);

  hub.Sub("a", "", r.Fn());
  EXPECT_EQ(hub.GetChannelCount(), 0);
  EXPECT_EQ(hub.SubR("a", "T", r.Fn()), 1);
  EXPECT_EQ(hub.SubR("b", "T", r.Fn()), 2);
  EXPECT_EQ(hub.SubR("a", "T", r.Fn()), 2);  // replaces a's callback
  EXPECT_EQ(hub.SubR("a", "", r.Fn()), 1);   // the empty topic is a topic here
  EXPECT_EQ(hub.Status(), "subtopic-n:2, channel:2, alive:2");
  EXPECT_EQ(hub.GetChannelSessionCount("T"), 2);
  EXPECT_EQ(hub.GetChannelSessionCount("none"), 0);

  EXPECT_FALSE(hub.Unsub("a", ""));
  EXPECT_FALSE(hub.Unsub("a", "none"));
  EXPECT_EQ(hub.UnsubR("a", "none"), -1);
  EXPECT_TRUE(hub.Unsub("ghost", "T"));
  EXPECT_EQ(hub.UnsubR("a", "T"), 1);
  EXPECT_FALSE(hub.ClosePubChannel("T"));
  EXPECT_TRUE(hub.Unsub("b", "T"));
  EXPECT_EQ(hub.GetChannelCount(), 1);
  EXPECT_EQ(hub.UnsubR("a", ""), 0);
  EXPECT_EQ(hub.GetChannelCount(), 0);
  EXPECT_EQ(hub.Status(), "subtopic-n:0, channel:0, alive:0");
  EXPECT_TRUE(r.calls.empty());
}

TEST(SubchannelTest, CleanChannelsAndCloseSpareTopicsWithSubscribers) {
  corekit::ScopedTestClock clock(corekit::Time::FromUnix(1'000'000));
  Subchannel hub;
  Recorder r;
  hub.Sub("a", "busy", r.Fn());
  EXPECT_EQ(hub.CleanChannels(), 0);  // never published, but subscribed
  clock.Advance(601 * corekit::Second);
  EXPECT_EQ(hub.CleanChannels(), 0);
  EXPECT_TRUE(hub.Close() == corekit::Error());
  EXPECT_EQ(hub.GetChannelCount(), 1);
  EXPECT_EQ(hub.Pub("busy", 0, {}), 1);
}

TEST(SubchannelTest, CallbacksMayUseTheHubAndUnsubscribeThemselves) {
  Subchannel hub;
  int echoes = 0;
  hub.Sub("echo", "ping", [&](const std::string&, const std::string&, const corekit::Args&) {
    return hub.Pub("pong", 0, {}) >= 0;
  });
  hub.Sub("pong", "pong", [&](const std::string& id, const std::string& topic, const corekit::Args&) {
    echoes++;
    return hub.Unsub(id, topic);  // must not wait for itself
  });
  EXPECT_EQ(hub.Pub("ping", 0, {}), 1);
  EXPECT_EQ(hub.Pub("ping", 0, {}), 1);
  EXPECT_EQ(echoes, 1);
  EXPECT_EQ(hub.GetChannelCount(), 1);
}

TEST(SubchannelTest, DefaultHubIsOneProcessWideHub) {
  EXPECT_EQ(DefaultSubchannel().get(), DefaultSubchannel().get());
  Recorder r;
  DefaultSubchannel()->Sub("t", "default-hub-test", r.Fn());
  EXPECT_EQ(DefaultSubchannel()->Pub("default-hub-test", 0, {}), 1);
  DefaultSubchannel()->Unsub("t", "default-hub-test");
  auto* as_obj = dynamic_cast<ISub*>(static_cast<corekit::Object*>(DefaultSubchannel().get()));
  EXPECT_NE(as_obj, nullptr);
}

}  // namespace
}  // namespace subpub
