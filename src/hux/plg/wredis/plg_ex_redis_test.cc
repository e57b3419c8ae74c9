/*
 * Runs PlgExRedis hubs against a real Redis server and checks what local subscribers, callers and
 * status pages see. Some tests use the shared server of REDIS_TEST_SERVER_OR_SKIP with keys from
 * TestKey; those that count commands or restart the server start an OwnRedisServer. Delivery runs
 * on other threads, so expected messages are awaited with Eventually or PublishUntil and not
 * checked at once. The fixture closes the hubs after each test.
 */
#include "hux/plg/wredis/plg_ex_redis.h"

#include <gtest/gtest.h>

#include "hux/plg/plgutils/plug_testing.h"
#include "hux/plg/wredis/wredis_testing.h"
#include "vek-plugs/sp/redis/redis_server_testing.h"

namespace wredis {
namespace {

using testing::Recorder;
using testing::Tree;

class PlgExRedisTest : public ::testing::Test {
 protected:
  // The JSON is spliced from text, so more has to begin with a comma: addr "h:1" and more
  // `,"usecache":"是"` give {"addr":"h:1","usecache":"是"}. Neither argument is escaped.
  std::shared_ptr<PlgExRedis> NewHub(const std::string& addr, const std::string& more = "") {
    auto hub = std::make_shared<PlgExRedis>();
    hub->RealPlg = hub;
    hub->SetPlugID("hub");
    hub->ReloadConf(Tree(R"({"addr":")" + addr + "\"" + more + "}"));
    hubs.push_back(hub);
    return hub;
  }
  void TearDown() override {
    for (auto& h : hubs) h->Close();
  }
  // TearDown closes what is listed here, also when a failed ASSERT leaves the test early; a hub
  // made without NewHub has to be added by hand.
  std::vector<std::shared_ptr<PlgExRedis>> hubs;
};

TEST_F(PlgExRedisTest, PublishedMessagesReachLocalSubscribers) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  auto hub = NewHub(addr);
  Recorder rec;
  const std::string ch = redis::TestKey("ch");
  hub->SubscribeChannel(ch, std::any(std::string("s1")), rec.Callback());
  // Redis keeps no published message for later subscribers, so the test waits for the
  // subscription's own notice before it relies on delivery.
  ASSERT_TRUE(tasks::Eventually([&] { return rec.Has(ch + "|tag:1"); }));
  redis::RedisClient pub({addr, "", ""});
  ASSERT_TRUE(testing::PublishUntil(pub, ch, "hello", rec, ch + "|hello"));

  // What the hub sends comes back through its own subscription.
  struct Case {
    corekit::Args values;
    std::string want;
  } cases[] = {
      {{std::string("abc")}, "abc"},
      {{std::string("a"), int64_t{1}}, R"({"a":1})"},
      {{}, "{}"},
  };
  // A single value travels as its own text, name and value pairs become a JSON object, and an
  // empty list becomes "{}".
  for (const auto& c : cases) {
    ASSERT_FALSE(hub->SendKVs(ch, c.values));
    EXPECT_TRUE(tasks::Eventually([&] { return rec.Has(ch + "|" + c.want); })) << c.want;
  }
  // Three values cannot form pairs, so the call is refused with an error and nothing goes out.
  EXPECT_EQ(hub->SendKVs(ch, {std::string("odd"), int64_t{1}, std::string("x")}).Error(), "kv Pairs 长度必须是双数");
  // An int64_t is not data that Pub can send, so it answers -1.
  EXPECT_EQ(hub->Pub(ch, 0, {int64_t{5}}), -1);
  // The three are the loop's cases. The two refused calls above add nothing, nor does "hello",
  // which went out through a client of its own.
  EXPECT_EQ(hub->SendN(), 3u);
  EXPECT_NE(hub->GetPushTopic(60 * corekit::Second).find(ch), std::string::npos);

  const std::string key = redis::TestKey("value");
  ASSERT_FALSE(hub->SetValue(key, std::any(std::string("v1"))));
  EXPECT_EQ(std::any_cast<std::string>(hub->GetValue(key).first), "v1");
  EXPECT_EQ(hub->RemoveValue(key), std::pair(true, corekit::Error()));
  // Removing a key that is already gone gives false but no error.
  EXPECT_EQ(hub->RemoveValue(key), std::pair(false, corekit::Error()));
}

TEST_F(PlgExRedisTest, WithoutAddressNothingIsSent) {
  auto hub = std::make_shared<PlgExRedis>();
  hubs.push_back(hub);
  hub->RealPlg = hub;
  // Settings are present but hold no address, so no client gets created; the calls below have to
  // fail with their own texts and not wait for a server.
  hub->ReloadConf(Tree(R"({"user":"u"})"));
  EXPECT_EQ(hub->SendKVs("t", {std::string("x")}).Error(), "Redis连接尚未进行创建");
  EXPECT_EQ(hub->SendN(), 0u);
  EXPECT_EQ(hub->Pub("t", 0, {std::string("x")}), -1);
  EXPECT_EQ(hub->GetValue("k").second.Error(), "尚未建立连接!");
  Recorder rec;
  hub->SubscribeChannel("t", std::any(std::string("s")), rec.Callback());
  // The subscriber is called back even without a connection, with tag:0 where a working
  // subscription gives tag:1.
  EXPECT_TRUE(tasks::Eventually([&] { return rec.Has("t|tag:0"); }));
  auto page = plgutils::testing::StatusPage(*hub, "type=3");
  EXPECT_NE(page.body.find("尚未分配redisclt"), std::string::npos) << page.body;
}

TEST_F(PlgExRedisTest, OneRedisSubscriptionServesAllLocalSubscribers) {
  // A server of its own, because the command counts below would include other users' calls on a
  // shared one.
  redis::OwnRedisServer srv;
  ASSERT_TRUE(srv.Start());
  auto hub = NewHub(srv.Addr());
  redis::RedisClient admin({srv.Addr(), "", ""});
  Recorder a, b;
  hub->SubscribeChannel("news", std::any(std::string("a")), a.Callback());
  ASSERT_TRUE(tasks::Eventually([&] { return a.Has("news|tag:1"); }));
  hub->SubscribeChannel("news", std::any(std::string("b")), b.Callback());
  // The second request tells every subscriber of the topic.
  ASSERT_TRUE(tasks::Eventually([&] { return a.Count("news|tag:1") == 2 && b.Has("news|tag:1"); }));
  ASSERT_TRUE(testing::PublishUntil(admin, "news", "m1", b, "news|m1"));
  EXPECT_TRUE(tasks::Eventually([&] { return a.Has("news|m1"); }));
  // Two local subscribers, yet the server saw a single PSUBSCRIBE: the second one joined the
  // existing subscription.
  EXPECT_EQ(testing::CommandCalls(admin, "psubscribe"), 1);
  EXPECT_EQ(hub->GetSubscribeCount(), 1);

  EXPECT_TRUE(hub->UnsubscribeChannel("news", std::any(std::string("a"))));
  // The first call already removed "a", so the repeat finds nothing and returns false.
  EXPECT_FALSE(hub->UnsubscribeChannel("news", std::any(std::string("a"))));
  ASSERT_TRUE(hub->UnsubscribeChannel("news", std::any(std::string("b"))));
  // NUMPAT counts the patterns held by all clients of the server, so 0 shows that the last local
  // subscriber's leaving also ended the Redis subscription.
  EXPECT_TRUE(tasks::Eventually([&] { return admin.Do({"PUBSUB", "NUMPAT"}).first.integer == 0; }));
  EXPECT_EQ(hub->GetSubscribeCount(), 0);
  EXPECT_EQ(testing::CommandCalls(admin, "punsubscribe"), 1);
}

TEST_F(PlgExRedisTest, GlobCharactersInTopicsMatchThemselvesOnly) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  auto hub = NewHub(addr);
  Recorder rec;
  // The topic ends in "a*"; the code below drops the star and adds "bc", which gives a channel
  // ending in "abc". As a glob the topic would match that channel too, and the subscriber must not
  // receive its message.
  const std::string ch = redis::TestKey("a*");
  hub->SubscribeChannel(ch, std::any(std::string("s")), rec.Callback());
  redis::RedisClient pub({addr, "", ""});
  pub.Do({"PUBLISH", ch.substr(0, ch.size() - 1) + "bc", "other"});
  ASSERT_TRUE(testing::PublishUntil(pub, ch, "mine", rec, ch + "|mine"));
  EXPECT_EQ(rec.Count(ch.substr(0, ch.size() - 1) + "bc|other"), 0);
}

TEST_F(PlgExRedisTest, DeliveryResumesAfterServerRestartAndReconnect) {
  redis::OwnRedisServer srv;
  ASSERT_TRUE(srv.Start());
  // The setting turns the send cache on, so the last send of this test goes through the workers.
  auto hub = NewHub(srv.Addr(), R"(,"usecache":"是")");
  redis::RedisClient admin({srv.Addr(), "", ""});
  Recorder rec;
  hub->SubscribeChannel("live", std::any(std::string("s")), rec.Callback());
  ASSERT_TRUE(testing::PublishUntil(admin, "live", "before", rec, "live|before"));

  // Started again at the same address, since hub and admin keep using the one they were given.
  // Neither is told of the restart.
  srv.Kill();
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(testing::PublishUntil(admin, "live", "after", rec, "live|after"));

  // An operator's reconnect replaces the subscription; the receive loop
  // takes up the new one.
  EXPECT_EQ(plgutils::testing::StatusPage(*hub, "type=4").body, "ok");
  // The restarted server counts afresh: the re-subscription after the
  // restart, then the one of the reconnect.
  ASSERT_TRUE(tasks::Eventually([&] { return testing::CommandCalls(admin, "psubscribe") == 2; }));
  ASSERT_TRUE(testing::PublishUntil(admin, "live", "resub", rec, "live|resub"));
  // Re-subscribing after the restart and the reconnect must not add to the local count.
  EXPECT_EQ(hub->GetSubscribeCount(), 1);
  // Queued sends of the cache workers arrive too.
  ASSERT_FALSE(hub->SendKVs("live", {std::string("cached")}));
  EXPECT_TRUE(tasks::Eventually([&] { return rec.Has("live|cached"); }));
}

TEST_F(PlgExRedisTest, StatusPages) {
  // An empty address keeps the hub without a connection, so the pages can be checked with no
  // server running.
  auto hub = NewHub("");
  auto page = [&](const std::string& q) { return plgutils::testing::StatusPage(*hub, q).body; };
  EXPECT_EQ(page("type=5"), "");
  EXPECT_EQ(page("type=6"), "none");
  const std::string publst = page("type=7");
  EXPECT_EQ(publst.substr(0, 4), "now:");
  // Nothing was published, so the last 40 characters are the line feed and the 39 "=".
  EXPECT_EQ(publst.substr(publst.size() - 40), "\n" + std::string(39, '='));
  // Nothing received yet: the zero time.
  EXPECT_NE(page("type=97").find(",-62135596800,"), std::string::npos);
  EXPECT_NE(page("").find(R"(<div><a href="status?type=4">)"), std::string::npos);
}

}  // namespace
}  // namespace wredis
