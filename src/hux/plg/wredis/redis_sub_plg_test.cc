#include "hux/plg/wredis/redis_sub_plg.h"

#include <gtest/gtest.h>

#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgutils/plug_testing.h"
#include "hux/plg/wredis/wredis_testing.h"
#include "vek-plugs/sp/redis/redis_server_testing.h"

namespace wredis {
namespace {

using testing::Tree;

// A subscriber handing over to the recorder "sink" of the registry.
class RedisSubPlgTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    testing::RegisterOnce();
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"sink","type":"wredis.testsink"})").err);
    sub->RealPlg = sub;
    sub->SetPlugID("sub");
  }
  void TearDown() override {
    sub->Close();
    RegistryTest::TearDown();
  }
  testing::Recorder& Sink() { return *std::dynamic_pointer_cast<testing::Recorder>(plgbase::FindPlug("sink")); }
  void Conf(const std::string& json) { sub->ReloadConf(Tree(json)); }

  std::shared_ptr<RedisSubPlg> sub = std::make_shared<RedisSubPlg>();
};

TEST_F(RedisSubPlgTest, ChangedPatternsUnsubscribeOnlyTheDroppedOnes) {
  redis::OwnRedisServer srv;
  ASSERT_TRUE(srv.Start());
  redis::RedisClient admin({srv.Addr(), "", ""});
  Conf(R"({"addr":")" + srv.Addr() + R"(","output":"sink","sub-channels":"a.*,b.*"})");
  ASSERT_TRUE(testing::PublishUntil(admin, "a.1", "x", Sink(), "a.1|x"));
  ASSERT_TRUE(testing::PublishUntil(admin, "b.1", "x", Sink(), "b.1|x"));

  Conf(R"({"addr":")" + srv.Addr() + R"(","output":"sink","sub-channels":"b.*,c.*"})");
  ASSERT_TRUE(tasks::Eventually([&] { return testing::CommandCalls(admin, "punsubscribe") == 1; }));
  ASSERT_TRUE(testing::PublishUntil(admin, "c.2", "x", Sink(), "c.2|x"));
  // One subscription connection, served in order: what was published on
  // a before c has arrived by the time c does.
  admin.Do({"PUBLISH", "a.3", "late"});
  ASSERT_TRUE(testing::PublishUntil(admin, "c.3", "x", Sink(), "c.3|x"));
  EXPECT_FALSE(Sink().Has("a.3|late"));
  EXPECT_TRUE(Sink().Has("b.1|x"));
  EXPECT_EQ(testing::CommandCalls(admin, "punsubscribe"), 1);
  EXPECT_EQ(admin.Do({"PUBSUB", "NUMPAT"}).first.integer, 2);
  EXPECT_EQ(plgutils::testing::StatusPage(*sub, "type=1").body, "PubSub(b.*, c.*)");
}

TEST_F(RedisSubPlgTest, NewAddressAndPatternsTogetherUnsubscribeNothing) {
  redis::OwnRedisServer first, second;
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  redis::RedisClient admin1({first.Addr(), "", ""}), admin2({second.Addr(), "", ""});
  Conf(R"({"addr":")" + first.Addr() + R"(","output":"sink","sub-channels":"a,b"})");
  ASSERT_TRUE(testing::PublishUntil(admin1, "a", "1", Sink(), "a|1"));

  Conf(R"({"addr":")" + second.Addr() + R"(","output":"sink","sub-channels":"b,c"})");
  ASSERT_TRUE(testing::PublishUntil(admin2, "c", "2", Sink(), "c|2"));
  EXPECT_EQ(admin2.Do({"PUBSUB", "NUMPAT"}).first.integer, 2);
  EXPECT_EQ(testing::CommandCalls(admin2, "punsubscribe"), 0);
  EXPECT_EQ(testing::CommandCalls(admin1, "punsubscribe"), 0);
}

TEST_F(RedisSubPlgTest, TrimPrefixShortensTheOutputTopic) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  const std::string dev = redis::TestKey("dev/"), prod = redis::TestKey("prod/");
  Conf(R"({"addr":")" + addr + R"(","output":"sink","ouptput-topic-trimprefix":")" + dev +
       R"(","sub-channels":")" + dev + "*," + prod + R"(*"})");
  redis::RedisClient pub({addr, "", ""});
  ASSERT_TRUE(testing::PublishUntil(pub, dev + "x", "d", Sink(), "x|d"));
  ASSERT_TRUE(testing::PublishUntil(pub, prod + "x", "p", Sink(), prod + "x|p"));

  EXPECT_EQ(plgutils::testing::StatusPage(*sub, "type=2&json=1&secs=0").body, "[]");
  const auto recent = Tree(plgutils::testing::StatusPage(*sub, "type=2&json=1&secs=60&prefix=x").body);
  ASSERT_EQ(recent.Length(), 1) << recent.AsJSONBytesEx(false, false);
  EXPECT_EQ(recent.ValueByIndex(0).StringByName("id", ""), "x");
}

TEST_F(RedisSubPlgTest, PatternsWaitForTheAddressAndKeepTheirBlanks) {
  redis::OwnRedisServer srv;
  ASSERT_TRUE(srv.Start());
  redis::RedisClient admin({srv.Addr(), "", ""});
  Conf(R"({"output":"sink","sub-channels":"k1, k2,,"})");
  EXPECT_EQ(sub->SubList(), "k1, k2,,");
  EXPECT_EQ(plgutils::testing::StatusPage(*sub, "type=1").body, "none");

  Conf(R"({"addr":")" + srv.Addr() + R"(","output":"sink","sub-channels":"k1, k2,,"})");
  ASSERT_TRUE(testing::PublishUntil(admin, " k2", "v", Sink(), " k2|v"));
  EXPECT_EQ(admin.Do({"PUBSUB", "NUMPAT"}).first.integer, 2);

  // The server goes away under the subscriber: delivery resumes after.
  srv.Kill();
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(testing::PublishUntil(admin, "k1", "back", Sink(), "k1|back"));
}

}  // namespace
}  // namespace wredis
