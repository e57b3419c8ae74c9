#include "vek-plugs/sp/mqttv5/mqttv5_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "hux/goutils/utils/logger_testing.h"
#include "vek-plugs/3rd/mqtt/mqtt_testing.h"
#include "vek-plugs/sp/mqttv5/register.h"

namespace mqttv5 {
namespace {

using mqtt::testing::OwnBroker;
using mqtt::testing::RawClient;
using mqtt::testing::Recorder;
using mqtt::testing::RefusedPort;

struct Node : mqtt::testing::StreamNode<MqttV5Client> {
  explicit Node(corekit::StrMap conf) : StreamNode((Register(), "mqtt"), std::move(conf)) {}
};

TEST(MqttV5Client, DeliversAndPublishesWithTheMessageExpiryProperty) {
  QUORIN_NEED_MQTT(addr);
  Node n(corekit::StrMap{{"connstr", addr}, {"connrand", "deliver"}});
  ASSERT_FALSE(n.node->CheckStart());
  EXPECT_TRUE(n.events.Wait("evt/notify:2|mqtt://" + addr + "|"));
  Recorder data;
  n.node->Sub("s1", "v5a/+", data.Fn());
  ASSERT_TRUE(n.events.Wait("evt/notify:6|v5a/+ sub succ"));

  auto other = RawClient(addr, 5);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->Publish("v5a/b", "hello", 1, false, std::nullopt, 5 * corekit::Second));
  EXPECT_TRUE(data.Wait("v5a/b:0|b:hello|v5a/b"));

  // A v5 subscriber sees the expiry the publish option carries.
  std::mutex mu;
  std::vector<mqtt::Message> got;
  other->OnMessage = [&](const mqtt::Message& m) {
    std::lock_guard g(mu);
    got.push_back(m);
  };
  ASSERT_FALSE(other->Subscribe({{"v5e/#", 1}}, 5 * corekit::Second));
  std::any opt = n.node->ConvertArgs(0, {{"msgexp", "60"}, {"qos", "1"}});
  EXPECT_EQ(n.node->Pub("v5e/x", 0, corekit::MakeArgs(std::string("exp"), opt)), 1);
  ASSERT_TRUE(tasks::Eventually([&] {
    std::lock_guard g(mu);
    return !got.empty();
  }));
  {
    std::lock_guard g(mu);
    EXPECT_EQ(got[0].payload.str(), "exp");
    ASSERT_TRUE(got[0].expiry.has_value());
    EXPECT_GE(*got[0].expiry, 59u);
    EXPECT_LE(*got[0].expiry, 60u);
  }
  EXPECT_EQ(n.events.Count("evt/notifyext:9|3|b:exp|v5e/x"), 1u);
  other->Close(0);
}

TEST(MqttV5Client, ResubscribesAfterTheBrokerRestartsWithoutANewSub) {
  OwnBroker broker;
  ASSERT_TRUE(broker.started);
  utils::testing::ScopedCaptureLogger log;
  Node n(corekit::StrMap{{"connstr", "mqtt://" + broker.Addr()}});
  ASSERT_FALSE(n.node->CheckStart());
  Recorder data;
  n.node->Sub("s1", "r5/#", data.Fn());
  ASSERT_TRUE(n.events.Wait("evt/notify:6|r5/# sub succ"));

  broker.Kill();
  EXPECT_TRUE(n.events.WaitPrefix("evt/notify:3||"));
  mqtt::testing::ExpectLossShownAndLogged(*n.node, "mqtt://" + broker.Addr(), *log.logger);
  // What is published while the broker is away is lost, and the status
  // says so.
  EXPECT_EQ(n.node->Pub("r5/lost", 0, corekit::MakeArgs(std::string("x"))), -1);
  EXPECT_NE(n.node->GetStatus({}).find(", pubfail:1("), std::string::npos) << n.node->GetStatus({});
  ASSERT_TRUE(broker.Start());
  EXPECT_TRUE(n.events.Wait("evt/notify:2|mqtt://" + broker.Addr() + "|", 2));
  ASSERT_TRUE(n.events.Wait("evt/notify:6|r5/# sub succ", 2));

  auto other = RawClient(broker.Addr(), 5);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->Publish("r5/y", "again", 1, false, std::nullopt, 5 * corekit::Second));
  EXPECT_TRUE(data.Wait("r5/y:0|b:again|r5/y"));
  other->Close(0);
}

TEST(MqttV5Client, MessagesOverTheSizeBoundAreDropped) {
  QUORIN_NEED_MQTT(addr);
  utils::testing::ScopedCaptureLogger log;
  Node n(corekit::StrMap{{"connstr", addr}, {"maxmsgbytes", "1000"}});
  ASSERT_FALSE(n.node->CheckStart());
  mqtt::testing::ExpectOversizedMessageDropped(n, addr, 5, addr, *log.logger);
}

TEST(MqttV5Client, BrokerDisconnectWithoutPropertiesGivesItsReasonCode) {
  mqtt::testing::RefusingBroker broker(0x8e);
  Node n(corekit::StrMap{{"connstr", broker.Addr()}});
  ASSERT_FALSE(n.node->CheckStart());
  EXPECT_TRUE(n.events.Wait("evt/notify:3||reason code: 142")) << ::testing::PrintToString(n.events.Lines());
}

TEST(MqttV5Client, WithoutBrokerAddressSetUpFailsAndRequestsFail) {
  Node n(corekit::StrMap{{"user", "u"}});
  corekit::Error err = n.node->CheckStart();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "invalid server addr");
  EXPECT_EQ(n.events.Count("evt/notify:4|err:invalid server addr"), 1u);
  EXPECT_EQ(n.events.Count("evt/notify:5"), 1u);
  EXPECT_NE(n.node->GetStatus({}).find("]创建连接异常:invalid server addr,ex:"), std::string::npos);
  n.node->Sub("s1", "x/y", Recorder().Fn());
  EXPECT_TRUE(n.events.Wait("evt/notify:7|err:io: read/write on closed pipe"));
  EXPECT_EQ(n.node->Pub("x/y", 0, corekit::MakeArgs(std::string("p"))), -1);
}

// The set-up error stays on the page after the table checks that follow
// it overwrote the status text, and is logged.
TEST(MqttV5Client, UnparsableAddressIsTheSetUpErrorAndStaysShown) {
  utils::testing::ScopedCaptureLogger log;
  Node n(corekit::StrMap{{"connstr", "mqtt://host:port"}});
  corekit::Error err = n.node->CheckStart();
  ASSERT_TRUE(err);
  const std::string text = "parse \"mqtt://host:port\": invalid port \":port\" after host";
  EXPECT_EQ(err.Error(), text);
  n.node->Sub("s1", "x/y", Recorder().Fn());
  EXPECT_TRUE(n.events.Wait("evt/notify:7|err:io: read/write on closed pipe"));
  const std::string st = n.node->GetStatus({});
  EXPECT_NE(st.find("]io: read/write on closed pipe,ex:"), std::string::npos) << st;
  EXPECT_NE(st.find(", connfail:1(["), std::string::npos) << st;
  EXPECT_NE(st.find("]创建连接异常:" + text + ")"), std::string::npos) << st;
  EXPECT_EQ(log.logger->Lines(),
            (std::vector<std::string>{"mqtt|6|[mqtt mqtt://host:port]创建连接异常:" + text + "(次数:1)"}));
}

TEST(MqttV5Client, RefusedBrokerIsShownAndLogged) {
  RefusedPort port;
  utils::testing::ScopedCaptureLogger log;
  Node n(corekit::StrMap{{"connstr", port.addr}});
  ASSERT_FALSE(n.node->CheckStart());
  mqtt::testing::ExpectRefusedBrokerShownAndLogged(*n.node, port.addr, *log.logger);
}

TEST(MqttV5Client, ConvertArgsGivesAnOptionOnlyWhenAsked) {
  Node n(corekit::StrMap{{"connstr", "127.0.0.1:1"}});
  EXPECT_FALSE(n.node->ConvertArgs(0, {}).has_value());
  EXPECT_FALSE(n.node->ConvertArgs(0, {{"other", "1"}}).has_value());
  struct Row {
    const char* name;
    corekit::StrMap conf;
    uint8_t qos;
    std::optional<uint32_t> expiry;
  };
  const Row rows[] = {
      {"expiry only", {{"msgexp", "30"}}, 0, 30},
      {"qos only", {{"qos", "2"}}, 2, std::nullopt},
      {"unreadable expiry", {{"msgexp", "x"}, {"qos", "1"}}, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto o = std::any_cast<pubArgOption>(n.node->ConvertArgs(0, r.conf));
    EXPECT_EQ(o.qos, r.qos);
    EXPECT_EQ(o.expiry, r.expiry);
  }
}

}  // namespace
}  // namespace mqttv5
