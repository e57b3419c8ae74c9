#include "hux/plg/wredis/redis_pub_plg.h"

#include <gtest/gtest.h>

#include <atomic>

#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/wredis/plg_ex_redis.h"
#include "hux/plg/wredis/wredis_testing.h"

namespace wredis {
namespace {

using testing::Recorder;
using testing::Tree;

// Data that gives its bytes and counts the outcomes reported to it; the
// first outcome waits at the gate when one is set.
class Counted : public corekit::Object, public utils::IGetBuf, public utils::ICallBack {
 public:
  explicit Counted(tasks::Gate* gate = nullptr) : gate(gate) {}
  std::string GetBuf() override { return "counted"; }
  void CallBack(const std::any&, const corekit::Error& err) override {
    if (gate && n.load() == 0) {
      atGate.store(true);
      gate->Pass();
    }
    (err ? failed : ok).fetch_add(1);
    n.fetch_add(1);
  }
  tasks::Gate* gate;
  std::atomic<int> n{0}, ok{0}, failed{0};
  std::atomic<bool> atGate{false};
};

class RedisPubPlgTest : public ::testing::Test {
 protected:
  // A hub on the same server shows what was published.
  void Start(const std::string& addr, const std::string& more) {
    hub->RealPlg = hub;
    hub->SetPlugID("hub");
    hub->ReloadConf(Tree(R"({"addr":")" + addr + "\"}"));
    hub->SubscribeChannel(topic, std::any(std::string("rec")), rec.Callback());
    redis::RedisClient c({addr, "", ""});
    ASSERT_TRUE(testing::PublishUntil(c, topic, "ready", rec, topic + "|ready"));
    pub->RealPlg = pub;
    pub->SetPlugID("pub");
    pub->ReloadConf(Tree(R"({"addr":")" + addr + "\"" + more + "}"));
  }
  void TearDown() override {
    pub->Close();
    hub->Close();
  }

  const std::string topic = redis::TestKey("t");
  Recorder rec;
  std::shared_ptr<PlgExRedis> hub = std::make_shared<PlgExRedis>();
  std::shared_ptr<RedisPubPlg> pub = std::make_shared<RedisPubPlg>();
};

TEST_F(RedisPubPlgTest, PublishesOnTheCallersThreadByDefault) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  Start(addr, "");
  auto data = std::make_shared<Counted>();
  // Published before DispatchData returns, so its outcome is known.
  ASSERT_FALSE(pub->DispatchData(topic, {}, std::any(corekit::ObjectPtr(data)), {}));
  EXPECT_EQ(data->ok.load(), 1);
  EXPECT_TRUE(tasks::Eventually([&] { return rec.Has(topic + "|counted"); }));
  EXPECT_GT(pub->LastPubT(), 0);

  EXPECT_EQ(pub->DispatchData(topic, {}, std::any(int64_t{7}), {}).Error(), "未知的数据");
  EXPECT_EQ(pub->Pub(topic, 0, {}), -1);
  EXPECT_EQ(pub->SendErrN(), 2u);
}

TEST_F(RedisPubPlgTest, QueuedPublishesRunOnTheWorkers) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  Start(addr, R"(,"pub-sync":"false")");
  EXPECT_EQ(pub->Pub(topic, 0, {std::string("queued")}), 1);
  EXPECT_TRUE(tasks::Eventually([&] { return rec.Has(topic + "|queued"); }));
}

TEST_F(RedisPubPlgTest, CloseDrainsTheWorkers) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  Start(addr, R"(,"pub-sync":"0")");
  tasks::Gate gate;
  auto data = std::make_shared<Counted>(&gate);
  constexpr int kQueued = 50;
  for (int i = 0; i < kQueued; i++) ASSERT_FALSE(pub->DispatchData(topic, {}, std::any(corekit::ObjectPtr(data)), {}));
  ASSERT_TRUE(tasks::Eventually([&] { return data->atGate.load(); }));
  {
    // The first publish holds its worker: Close waits for the topic's queue.
    tasks::BlockingCall close([&] { pub->Close(); });
    ASSERT_TRUE(close.Blocked());
    gate.Open();
  }
  // Every queued publish was reported, the rest of them on the closed client.
  EXPECT_EQ(data->n.load(), kQueued);
  EXPECT_EQ(data->ok.load(), 1);
  EXPECT_EQ(pub->DispatchData(topic, {}, std::any(corekit::ObjectPtr(data)), {}).Error(), "尚未建立连接");
  EXPECT_EQ(data->n.load(), kQueued + 1);
}

}  // namespace
}  // namespace wredis
