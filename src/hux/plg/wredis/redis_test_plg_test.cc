#include "hux/plg/wredis/redis_test_plg.h"

#include <gtest/gtest.h>

#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/wredis/plg_ex_redis.h"
#include "hux/plg/wredis/wredis_testing.h"

namespace wredis {
namespace {

using testing::Tree;

// A hub "hub" on the test server, a recorder "sink" and the load test "p".
class PlgRedisTestTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    testing::RegisterOnce();
    addr = redis::TestRedisAddr();
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"sink","type":"wredis.testsink"})").err);
    ASSERT_FALSE(
        plgbase::PlgCheckReloadFromJSONStr(R"({"id":"hub","type":"wredis.ex","conf":{"addr":")" + addr + "\"}}").err);
    test->RealPlg = test;
    test->SetPlugID("p");
  }
  void TearDown() override {
    test->Close();
    RegistryTest::TearDown();
  }
  std::shared_ptr<PlgExRedis> Hub() { return std::dynamic_pointer_cast<PlgExRedis>(plgbase::FindPlug("hub")); }
  testing::Recorder& Sink() { return *std::dynamic_pointer_cast<testing::Recorder>(plgbase::FindPlug("sink")); }

  std::string addr;
  std::shared_ptr<PlgRedisTest> test = std::make_shared<PlgRedisTest>();
};

TEST_F(PlgRedisTestTest, SubscribesNumberedChannelsAndUndoesThemAtClose) {
  REDIS_SKIP_WITHOUT_SERVER(addr);
  const std::string prefix = redis::TestKey("t");
  ASSERT_FALSE(test->ReloadConf(
      Tree(R"({"sub-ex":{"id":"hub","channel-prefix":")" + prefix + R"(","channel-num":3}})")));
  EXPECT_EQ(test->SubscribedN(), 3u);
  ASSERT_TRUE(tasks::Eventually([&] { return Hub()->GetSubscribeCount() == 3; }));
  // The subscriber ids are the plugin id and the channel name.
  EXPECT_FALSE(Hub()->UnsubscribeChannel(prefix + "-0", std::any(std::string("x-") + prefix + "-0")));
  EXPECT_TRUE(Hub()->UnsubscribeChannel(prefix + "-2", std::any("p-" + prefix + "-2")));
  ASSERT_TRUE(tasks::Eventually([&] { return Hub()->GetSubscribeCount() == 2; }));

  test->Close();
  EXPECT_EQ(test->SubscribedN(), 0u);
  EXPECT_TRUE(tasks::Eventually([&] { return Hub()->GetSubscribeCount() == 0; }));
}

TEST_F(PlgRedisTestTest, EachSourceMessageOpensABurst) {
  REDIS_SKIP_WITHOUT_SERVER(addr);
  const std::string src = redis::TestKey("src"), out = redis::TestKey("out");
  ASSERT_FALSE(test->ReloadConf(Tree(R"({"pub-ex":{"id":"sink","channel-prefix":")" + out +
                                     R"(","channel-num":2,"src":{"id":"hub","topic":")" + src + R"("}}})")));
  redis::RedisClient pub({addr, "", ""});
  ASSERT_TRUE(testing::PublishUntil(pub, src, "m", Sink(), out + "-1|m"));
  EXPECT_TRUE(tasks::Eventually([&] { return Sink().Has(out + "-0|m"); }));
  EXPECT_FALSE(Sink().Has(out + "-2|m"));

  // An interval holds back the bursts after the first; a probe on the same
  // hub thread shows when the source messages have been handled.
  ASSERT_FALSE(test->ReloadConf(Tree(R"({"pub-ex":{"min-interval-secs":3600,"src":{"id":"hub","topic":")" + src +
                                     R"("}}})")));
  testing::Recorder probe;
  Hub()->SubscribeChannel(src, std::any(std::string("probe")), probe.Callback());
  ASSERT_TRUE(testing::PublishUntil(pub, src, "held", probe, src + "|held"));
  ASSERT_TRUE(testing::PublishUntil(pub, src, "after", probe, src + "|after"));
  EXPECT_FALSE(Sink().Has(out + "-0|held"));
  EXPECT_FALSE(Sink().Has(out + "-0|after"));
}

TEST_F(PlgRedisTestTest, CountsAndIntervalsAreBounded) {
  struct Case {
    std::string conf, err;
  } cases[] = {
      {R"({"sub-ex":{"id":"hub","channel-num":10001}})", "sub-ex.channel-num超出范围:10001(0-10000)"},
      {R"({"pub-ex":{"channel-num":-1}})", "pub-ex.channel-num超出范围:-1(0-10000)"},
      {R"({"pub-ex":{"min-interval-secs":86401}})", "pub-ex.min-interval-secs超出范围:86401(0-86400)"},
  };
  for (const auto& c : cases) EXPECT_EQ(test->ReloadConf(Tree(c.conf)).Error(), c.err);
  EXPECT_EQ(test->SubscribedN(), 0u);
}

}  // namespace
}  // namespace wredis
