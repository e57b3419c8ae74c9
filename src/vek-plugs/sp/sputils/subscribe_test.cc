#include "vek-plugs/sp/sputils/subscribe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "corekit/clock.h"

namespace sputils {
namespace {

TEST(RouteTest, PatternsMatchTopicsByLevel) {
  struct Row {
    const char* pattern;
    const char* topic;
    bool match;
  } rows[] = {
      {"a/+", "a/b", true},   {"a/+", "a/b/c", false}, {"a/+", "a", false},   {"a/+", "a/", true},
      {"a/#", "a", true},     {"a/#", "a/b", true},    {"a/#", "a/b/c", true}, {"a/#", "b", false},
      {"#", "", true},        {"#", "x/y", true},      {"+", "x", true},       {"+", "", true},
      {"+", "x/y", false},    {"#/b", "q/r/s", true},  {"a//b", "a//b", true}, {"a//b", "a/x/b", false},
      {"/a", "a", false},     {"a/b", "a/+", false},   {"", "", true},         {"", "a", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.topic);
    EXPECT_EQ(innerRouteIncludesTopic(innerParseRoute(row.pattern), innerParseRoute(row.topic)), row.match);
  }
  EXPECT_EQ(innerParseRoute("/a//b"), (RouteLevels{"", "a", "", "b"}));
}

class SubscribeTest : public ::testing::Test {
 protected:
  subpub::SubCallback Count(const std::string& tag = "", bool take = true) {
    return [this, tag, take](const std::string& id, const std::string& topic, const corekit::Args&) {
      calls[tag + id + "@" + topic]++;
      return take;
    };
  }
  std::map<std::string, int> Take() { return std::exchange(calls, {}); }
  using Calls = std::map<std::string, int>;

  Subscribe hub;
  Calls calls;
};

TEST_F(SubscribeTest, PublicationsReachMatchingPatternsOnce) {
  EXPECT_EQ(hub.Sub("s", "a/+", Count()), 1);
  EXPECT_EQ(hub.Sub("s", "a/#", Count()), 1);
  EXPECT_EQ(hub.Sub("t", "a/#", Count()), 2);
  EXPECT_EQ(hub.Pub("a/b", 0, {}), 2);
  EXPECT_EQ(hub.Pub("a/b/c", 0, {}), 2);
  EXPECT_EQ(hub.Pub("x", 0, {}), 0);
  EXPECT_EQ(Take(), (Calls{{"s@a/b", 1}, {"s@a/b/c", 1}, {"t@a/b", 1}, {"t@a/b/c", 1}}));
  EXPECT_EQ(hub.Status(), "subTopicN:2, channel:3, topicSessN:3");
  EXPECT_EQ(hub.StatusDetail(), "topic:2,a/#:2,a/+:1");

  EXPECT_EQ(hub.Unsub("s", "a/+"), std::make_pair(int64_t{0}, true));
  EXPECT_EQ(hub.Pub("a/b", 0, {}), 2);  // still bound through a/#
  EXPECT_EQ(hub.Unsub("s", "a/#"), std::make_pair(int64_t{1}, true));
  EXPECT_EQ(hub.Pub("a/b", 0, {}), 1);
  EXPECT_EQ(Take(), (Calls{{"s@a/b", 1}, {"t@a/b", 2}}));
  EXPECT_EQ(hub.Count(), 1);
  EXPECT_EQ(hub.TopicCount(), 1);
}

TEST_F(SubscribeTest, EarlyChannelGetsLaterSubscribers) {
  EXPECT_EQ(hub.Pub("a/b", 0, {}), 0);
  EXPECT_EQ(hub.Status(), "subTopicN:0, channel:1, topicSessN:0");
  hub.Sub("late", "a/+", Count());
  EXPECT_EQ(hub.Pub("a/b", 0, {}), 1);
  EXPECT_EQ(Take(), (Calls{{"late@a/b", 1}}));
}

TEST_F(SubscribeTest, UnsubAnswers) {
  EXPECT_EQ(hub.Sub("s", "", Count()), 0);
  EXPECT_EQ(hub.TopicCount(), 0);
  hub.Sub("s", "a", Count());
  struct Row {
    const char* name;
    const char* id;
    const char* pattern;
    std::pair<int64_t, bool> want;
  } rows[] = {
      {"empty pattern", "s", "", {-1, false}},
      {"no record", "s", "b", {-1, false}},
      {"id not on the pattern", "x", "a", {1, false}},
      {"last session", "s", "a", {0, true}},
      {"record gone with it", "s", "a", {-1, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hub.Unsub(row.id, row.pattern), row.want);
  }
  EXPECT_EQ(hub.GetTopicSubCount("a"), 0);
}

TEST_F(SubscribeTest, TwiceSubscribedSessionKeepsFirstCallbackOnOldChannels) {
  hub.Pub("a/1", 0, {});  // a channel before both Subs
  EXPECT_EQ(hub.Sub("s", "a/+", Count("first:")), 1);
  EXPECT_EQ(hub.Sub("s", "a/+", Count("second:")), 1);
  hub.Pub("a/1", 0, {});
  hub.Pub("a/2", 0, {});  // built now, from the pattern's callback
  EXPECT_EQ(Take(), (Calls{{"first:s@a/1", 1}, {"second:s@a/2", 1}}));
  EXPECT_EQ(hub.Unsub("s", "a/+"), std::make_pair(int64_t{0}, true));
  hub.Pub("a/1", 0, {});  // counted twice there: still bound
  hub.Pub("a/2", 0, {});
  EXPECT_EQ(Take(), (Calls{{"first:s@a/1", 1}}));
}

TEST_F(SubscribeTest, MaximumStopsAfterThatManyTakers) {
  hub.Sub("no", "t", Count("", false));
  for (const char* id : {"a", "b", "c"}) hub.Sub(id, "#", Count());
  struct Row {
    int64_t max;
    int64_t want;
  } rows[] = {{1, 1}, {2, 2}, {0, 3}, {-1, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.max);
    EXPECT_EQ(hub.Pub("t", row.max, {}), row.want);
  }
}

// A topic may be published on an I/O thread only while every callback it
// reaches, by any pattern, says it only queues.
TEST_F(SubscribeTest, OnlyQueuingAsksEveryCallbackOfTheTopic) {
  bool queuesNow = true;
  auto queuing = [&](std::function<bool()> onlyQueues) {
    return subpub::QueuingCallback{Count(), std::move(onlyQueues)};
  };
  struct Row {
    const char* name;
    std::function<void()> sub;
    bool want;
  } rows[] = {
      {"nobody", [] {}, true},
      {"one that only queues", [&] { hub.Sub("q", "DATA", queuing({})); }, true},
      {"one that queues while its publisher does",
       [&] { hub.Sub("p", "DATA", queuing([&] { return queuesNow; })); },
       true},
      {"its publisher may block now", [&] { queuesNow = false; }, false},
      {"it queues again", [&] { queuesNow = true; }, true},
      {"a plain callback through a wildcard", [&] { hub.Sub("plain", "#", Count()); }, false},
      {"the plain one gone", [&] { hub.Unsub("plain", "#"); }, true},
      {"a queuing callback wrapped in a plain one",
       [&] {
         subpub::SubCallback inner = queuing({});
         hub.Sub("w", "+", [inner](const std::string& id, const std::string& t, const corekit::Args& a) {
           return inner(id, t, a);
         });
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.sub();
    EXPECT_EQ(hub.OnlyQueuing("DATA"), row.want);
  }
  EXPECT_TRUE(hub.OnlyQueuing("other/topic"));
}

TEST_F(SubscribeTest, ChannelHandlesCountUses) {
  auto lone = hub.CheckGetPubChannelAddRef("lone");
  EXPECT_EQ(hub.Status(), "subTopicN:0, channel:1, topicSessN:0");
  EXPECT_TRUE(hub.CheckClosePubChannelDecRef(lone));
  EXPECT_EQ(hub.Status(), "subTopicN:0, channel:0, topicSessN:0");

  hub.Sub("p", "m/+", Count());
  auto ch = hub.CheckGetPubChannelAddRef("m/1");
  EXPECT_EQ(hub.Unsub("stranger", "m/+"), std::make_pair(int64_t{1}, false));  // undoes no binding
  EXPECT_FALSE(hub.CheckClosePubChannelDecRef(ch));  // the pattern still uses it
  EXPECT_EQ(hub.Status(), "subTopicN:1, channel:1, topicSessN:1");

  auto held = hub.CheckGetPubChannelAddRef("m/1");
  EXPECT_EQ(held->Sub("direct", Count("d:")), 2);
  EXPECT_EQ(held->Sub("direct", Count("ignored:")), 2);  // keeps its callback
  EXPECT_EQ(held->Pub(0, {}), 2);
  EXPECT_EQ(hub.Pub("m/1", 0, {}), 2);
  EXPECT_EQ(Take(), (Calls{{"p@m/1", 2}, {"d:direct@m/1", 2}}));
  EXPECT_EQ(held->Unsub("direct"), 2);
  EXPECT_EQ(held->Unsub("direct"), 1);
  EXPECT_EQ(held->Unsub("nobody"), 1);
  EXPECT_EQ(hub.Unsub("p", "m/+"), std::make_pair(int64_t{0}, true));
  EXPECT_EQ(held->Pub(0, {}), 0);
  EXPECT_TRUE(hub.CheckClosePubChannelDecRef(held));  // nothing else uses it now
  EXPECT_EQ(hub.Status(), "subTopicN:0, channel:0, topicSessN:0");

  Subscribe other;
  EXPECT_FALSE(other.CheckClosePubChannelDecRef(hub.CheckGetPubChannelAddRef("x")));
}

TEST_F(SubscribeTest, IdleChannelsWithoutUsesAreCleaned) {
  corekit::ScopedTestClock clock;
  hub.Pub("idle", 0, {});
  hub.Sub("s", "busy", Count());
  hub.Pub("busy", 0, {});
  auto held = hub.CheckGetPubChannelAddRef("held");
  auto direct = hub.CheckGetPubChannelAddRef("direct");
  direct->Sub("d", Count());
  EXPECT_FALSE(hub.CheckClosePubChannelDecRef(direct));  // its session keeps it
  EXPECT_EQ(hub.CleanChannels(), 0);  // not idle yet
  clock.Advance(601 * corekit::Second);
  // "busy" has only its pattern's binding: it goes too.
  EXPECT_EQ(hub.CleanChannels(), 2);
  EXPECT_EQ(hub.Status(), "subTopicN:1, channel:2, topicSessN:1");
  EXPECT_FALSE(hub.ClosePubChannel("direct"));
  EXPECT_TRUE(hub.ClosePubChannel("held"));
  EXPECT_EQ(hub.Pub("busy", 0, {}), 1);  // made again, with its pattern's session
  EXPECT_EQ(calls["s@busy"], 2);
}

// Many topics under one live pattern leave no channel behind once idle;
// the bindings of a dropped pattern (Close) keep theirs.
TEST_F(SubscribeTest, ChannelsOfALivePatternAreCleanedWhenIdle) {
  corekit::ScopedTestClock clock;
  hub.Sub("s", "dev/#", Count());
  for (int i = 0; i < 5000; i++) hub.Pub("dev/" + std::to_string(i), 0, {});
  clock.Advance(300 * corekit::Second);
  hub.Pub("dev/7", 0, {});  // still in use
  clock.Advance(301 * corekit::Second);
  EXPECT_EQ(hub.CleanChannels(), 4999);
  EXPECT_EQ(hub.Status(), "subTopicN:1, channel:1, topicSessN:1");
  EXPECT_EQ(hub.Pub("dev/1", 0, {}), 1);

  EXPECT_FALSE(hub.Close());
  clock.Advance(601 * corekit::Second);
  EXPECT_EQ(hub.CleanChannels(), 0);
  EXPECT_EQ(hub.Pub("dev/1", 0, {}), 1);
}

TEST_F(SubscribeTest, CloseDropsPatternsButChannelsKeepDelivering) {
  hub.Sub("s", "a/#", Count());
  hub.Pub("a/1", 0, {});
  EXPECT_FALSE(hub.Close());
  EXPECT_EQ(hub.Pub("a/1", 0, {}), 1);
  EXPECT_EQ(hub.Pub("a/2", 0, {}), 0);
  EXPECT_EQ(hub.Status(), "subTopicN:0, channel:2, topicSessN:0");
}

TEST_F(SubscribeTest, RouteFunctionsAreTheCreatorsChoice) {
  // Exact match only: "+" is no wildcard here.
  Subscribe exact(innerParseRoute, [](const RouteLevels& p, const RouteLevels& t) { return p == t; });
  exact.Sub("s", "a/+", Count());
  exact.Sub("s", "a/b", Count());
  EXPECT_EQ(exact.Pub("a/b", 0, {}), 1);
  EXPECT_EQ(exact.Pub("a/+", 0, {}), 1);
  EXPECT_EQ(Take(), (Calls{{"s@a/b", 1}, {"s@a/+", 1}}));
}

TEST_F(SubscribeTest, CallbacksMayUseTheHub) {
  hub.Sub("relay", "in/#", [this](const std::string&, const std::string&, const corekit::Args& args) {
    hub.Sub("late", "out", Count());
    hub.Unsub("relay", "in/#");
    return hub.Pub("out", 0, args) == 1;
  });
  EXPECT_EQ(hub.Pub("in/x", 0, {}), 1);
  EXPECT_EQ(hub.Pub("in/x", 0, {}), 0);
  EXPECT_EQ(Take(), (Calls{{"late@out", 1}}));
}

TEST_F(SubscribeTest, NoCallbackAfterUnsubReturns) {
  struct Row {
    const char* name;
    bool viaHandle;
  } rows[] = {{"hub", false}, {"handle", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto ch = hub.CheckGetPubChannelAddRef("t/1");
    std::atomic<bool> gone{false}, stop{false};
    std::atomic<int> late{0}, delivered{0};
    subpub::SubCallback fn = [&](const std::string&, const std::string&, const corekit::Args&) {
      if (gone.load()) late++;
      delivered++;
      return true;
    };
    row.viaHandle ? (void)ch->Sub("s", fn) : (void)hub.Sub("s", "t/+", fn);
    std::thread pub([&] {
      while (!stop.load()) row.viaHandle ? ch->Pub(0, {}) : hub.Pub("t/1", 0, {});
    });
    while (delivered.load() < 100) std::this_thread::yield();
    row.viaHandle ? (void)ch->Unsub("s") : (void)hub.Unsub("s", "t/+");
    gone.store(true);
    stop.store(true);
    pub.join();
    EXPECT_EQ(late.load(), 0);
    hub.CheckClosePubChannelDecRef(ch);
  }
}

}  // namespace
}  // namespace sputils
