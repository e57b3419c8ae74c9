/*
 * Exercises the client against a shared broker, a broker the test kills and restarts, one that
 * refuses filters, and a port that refuses connections. The node works asynchronously, so tests
 * wait for a recorded event before the step that depends on it. Recorder lines read as topic,
 * colon, then the arguments joined by "|", with "b:" before bytes and "err:" before errors:
 * "v3a/b:0|b:hello|v3a/b" is (0, payload, topic) published under v3a/b.
 */
#include "vek-plugs/sp/mqttv3/mqttv3_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corekit/factory/factory.h"
#include "hux/goutils/utils/logger_testing.h"
#include "vek-plugs/3rd/mqtt/mqtt_testing.h"
#include "vek-plugs/3rd/mqtt/paho_client.h"
#include "vek-plugs/sp/mqttv3/register.h"

namespace mqttv3 {
namespace {

using mqtt::testing::OwnBroker;
using mqtt::testing::RefusingBroker;
using mqtt::testing::Recorder;
using mqtt::testing::RefusedPort;

// The comma expression runs Register before the base is constructed, so the type is known by the
// time the node is made. The once flag lets every test repeat the call.
struct Node : mqtt::testing::StreamNode<MqttV3Client> {
  explicit Node(corekit::StrMap conf) : StreamNode((Register(), "mqttv3"), std::move(conf)) {}
};

TEST(MqttV3Client, DeliversWhatAnotherClientPublishesToAMatchingFilter) {
  QUORIN_NEED_MQTT(addr);
  Node n(corekit::StrMap{{"connstr", addr}, {"connrand", "deliver"}});
  // An Error converts to true when one is set, so ASSERT_FALSE here means success.
  ASSERT_FALSE(n.node->CheckStart());
  EXPECT_TRUE(n.events.Wait("evt/notify:2|tcp://" + addr + "|"));
  Recorder data;
  n.node->Sub("s1", "v3a/+", data.Fn());
  // The publish below is not retained, so the broker must hold the subscription first or the
  // message would be lost.
  ASSERT_TRUE(n.events.Wait("evt/notify:6|v3a/+ sub succ"));
  EXPECT_EQ(n.node->TopicL(), 1);

  auto other = mqtt::testing::RawClient(addr, 4);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->Publish("v3a/b", "hello", 1, false, std::nullopt, 5 * corekit::Second));
  EXPECT_TRUE(data.Wait("v3a/b:0|b:hello|v3a/b"));

  // The node's own publish comes back only through the broker, with one (9).
  EXPECT_EQ(n.node->Pub("v3a/c", 0, corekit::MakeArgs(std::string("own"))), 1);
  EXPECT_TRUE(data.Wait("v3a/c:0|b:own|v3a/c"));
  // The 3 is the byte length of "own".
  EXPECT_EQ(n.events.Count("evt/notifyext:9|3|b:own|v3a/c"), 1u);

  // The last local subscriber leaving removes the broker subscription.
  EXPECT_TRUE(n.node->Unsub("s1", "v3a/+"));
  EXPECT_TRUE(n.events.Wait("evt/notify:6|v3a/+ unsub succ"));
  EXPECT_EQ(n.node->TopicL(), 0);
  other->Close(0);
}

TEST(MqttV3Client, ResubscribesAfterTheBrokerRestartsWithoutANewSub) {
  OwnBroker broker;
  ASSERT_TRUE(broker.started);
  // The broker's end closes the connection at once. A short keepalive would
  // only let a loaded machine's late ping make the broker drop the new
  // connection, and with it what is published next.
  utils::testing::ScopedCaptureLogger log;
  Node n(corekit::StrMap{{"connstr", broker.Addr()}, {"keepalive", "30"}});
  ASSERT_FALSE(n.node->CheckStart());
  Recorder data;
  n.node->Sub("s1", "r/#", data.Fn());
  ASSERT_TRUE(n.events.Wait("evt/notify:6|r/# sub succ"));

  broker.Kill();
  EXPECT_TRUE(n.events.WaitPrefix("evt/notify:3||"));
  mqtt::testing::ExpectLossShownAndLogged(*n.node, broker.Addr(), *log.logger);
  ASSERT_TRUE(broker.Start());
  // The 2 asks for the second such event. The one from the first connection is already recorded
  // and would otherwise satisfy the wait at once.
  EXPECT_TRUE(n.events.Wait("evt/notify:2|tcp://" + broker.Addr() + "|", 2));
  ASSERT_TRUE(n.events.Wait("evt/notify:6|r/# sub succ", 2));
  EXPECT_EQ(n.node->ConnectN(), 2);

  auto other = mqtt::testing::RawClient(broker.Addr(), 4);
  ASSERT_TRUE(other);
  // At QoS 0 nothing is sent again, so this must follow the second "sub succ" above.
  EXPECT_FALSE(other->Publish("r/x/y", "again", 0, false, std::nullopt, 5 * corekit::Second));
  EXPECT_TRUE(data.Wait("r/x/y:0|b:again|r/x/y"));
  other->Close(0);
}

// A node that hands out its client.
struct ExposedClient : MqttV3Client {
  using MqttV3Client::MqttV3Client;
  using mqtt::MqttNode::client;
};

// The library reports a failed automatic reconnection and may get through
// before the node's retry of it: the status follows the live connection.
TEST(MqttV3Client, StatusSaysConnectedWhenTheRetryFindsTheLibraryReconnected) {
  OwnBroker broker;
  ASSERT_TRUE(broker.started);
  auto node = std::make_shared<ExposedClient>("connstr=" + broker.Addr());
  Recorder events, data;
  // This node is built directly, without the Node helper, so the test records its events itself,
  // starting before CheckStart so that those of the first connection are not missed.
  node->Sub("events", sputils::kTopicNotify, events.Fn());
  ASSERT_FALSE(node->CheckStart());
  node->Sub("s1", "r/#", data.Fn());
  ASSERT_TRUE(events.Wait("evt/notify:6|r/# sub succ"));

  broker.Kill();
  EXPECT_TRUE(events.WaitPrefix("evt/notify:3||"));
  ASSERT_TRUE(broker.Start());
  ASSERT_TRUE(events.Wait("evt/notify:6|r/# sub succ", 2));
  auto other = mqtt::testing::RawClient(broker.Addr(), 4);
  ASSERT_TRUE(other);
  // QoS 0: published again until one arrives.
  auto flows = [&](const std::string& payload) {
    // Each payload has its own topic, so late copies from an earlier call can't satisfy a later
    // one: "back" is counted only as "r/back:0|b:back|r/back". Repeated publishing may deliver
    // several copies, hence more than 0 rather than exactly 1.
    return tasks::Eventually([&] {
      other->Publish("r/" + payload, payload, 0, false, std::nullopt, 5 * corekit::Second);
      return data.Count("r/" + payload + ":0|b:" + payload + "|r/" + payload) > 0;
    });
  };
  EXPECT_TRUE(flows("back"));

  // The failure report of a reconnection the library then made itself.
  mqtt::PahoClientPtr c = node->client();
  // Read before the failure is reported, so that even an immediate retry shows as an increase.
  int64_t asked = c->ConnectRequests();
  // Reports a failure by hand while the connection is live, which produces the race without
  // depending on timing.
  c->connectFailed("connect: socket error");
  ASSERT_TRUE(tasks::Eventually([&] { return c->ConnectRequests() > asked; }));
  EXPECT_TRUE(flows("still"));
  std::string status = node->GetStatus({});
  // The retry may have set the "尝试连接" text through OnConnectAttempt; with messages flowing,
  // neither it nor the loss text may remain.
  EXPECT_EQ(status.find("尝试连接"), std::string::npos) << status;
  EXPECT_EQ(status.find("连接丢失"), std::string::npos) << status;
  other->Close(0);
  node->Close();
}

TEST(MqttV3Client, RefusedFilterIsAFailureAndStaysPending) {
  mqtt::testing::RefusingBroker broker;
  Node n(corekit::StrMap{{"connstr", "tcp://" + broker.Addr()}});
  ASSERT_FALSE(n.node->CheckStart());
  n.node->Sub("s1", "denied/x", Recorder().Fn());
  // Before the connection the client refuses; after it the broker does.
  EXPECT_TRUE(n.events.Wait("evt/notify:7|err:subscribe: refused by the broker"));
  // Checked after the failure event, when a wrongly reported success would be more likely to show.
  EXPECT_EQ(n.events.Count("evt/notify:6|denied/x sub succ"), 0u);
  // The topic stays in the table although the broker refused it, which leaves it available for
  // another attempt.
  EXPECT_EQ(n.node->TopicL(), 1);
  EXPECT_NE(n.node->GetStatus({}).find("subscribe: refused by the broker,ex:"), std::string::npos);
}

TEST(MqttV3Client, WithoutBrokerAddressStartsButRefusesEveryRequest) {
  Node n(corekit::StrMap{{"user", "u"}});
  ASSERT_FALSE(n.node->CheckStart());
  // Both events must be recorded by the time CheckStart returns, so they are counted without
  // waiting. The refused set-up (4) does not suppress the started event (5).
  EXPECT_EQ(n.events.Count("evt/notify:4|err:无效连接参数"), 1u);
  EXPECT_EQ(n.events.Count("evt/notify:5"), 1u);
  n.node->Sub("s1", "x/y", Recorder().Fn());
  EXPECT_TRUE(n.events.Wait("evt/notify:7|err:EOF"));
  // With no client, PubMqtt gives ErrClosedPipe, which Pub turns into -1.
  EXPECT_EQ(n.node->Pub("x/y", 0, corekit::MakeArgs(std::string("p"))), -1);
  // Event topics stay local.
  n.node->Sub("s2", "evt/other", Recorder().Fn());
  // One, not two: x/y is still counted without a broker, while evt/other is not.
  EXPECT_EQ(n.node->TopicL(), 1);
}

TEST(MqttV3Client, RefusedBrokerIsShownAndLogged) {
  RefusedPort port;
  utils::testing::ScopedCaptureLogger log;
  Node n(corekit::StrMap{{"connstr", port.addr}});
  ASSERT_FALSE(n.node->CheckStart());
  mqtt::testing::ExpectRefusedBrokerShownAndLogged(*n.node, port.addr, *log.logger);
}

TEST(MqttV3Client, MessagesOverTheSizeBoundAreDropped) {
  QUORIN_NEED_MQTT(addr);
  utils::testing::ScopedCaptureLogger log;
  Node n(corekit::StrMap{{"connstr", addr}, {"maxmsgbytes", "1000"}});
  ASSERT_FALSE(n.node->CheckStart());
  mqtt::testing::ExpectOversizedMessageDropped(n, addr, 4, addr, *log.logger);
}

TEST(MqttV3Client, PubBeforeCheckStartFails) {
  Node n(corekit::StrMap{{"connstr", "127.0.0.1:1"}});
  EXPECT_EQ(n.node->Pub("t", 0, corekit::MakeArgs(std::string("p"))), -1);
  // Without a client PubMqtt returns before it reaches published or pubFailed, so no publish event
  // may appear.
  EXPECT_EQ(n.events.CountPrefix("evt/notifyext:"), 0u);
}

TEST(MqttV3Client, ConvertArgsReadsRetainedAndQos) {
  Node n(corekit::StrMap{{"connstr", "127.0.0.1:1"}, {"connrand", "conv"}});
  struct Row {
    const char* name;
    corekit::StrMap conf;
    uint8_t qos;
    bool retained;
  };
  // 258 is 0x102, whose low byte is 2. "on" is not among the words yes() accepts, and text that is
  // no number falls back to QoS 0.
  const Row rows[] = {
      {"nothing", {}, 0, false},
      {"yes and qos 1", {{"retained", "yes"}, {"qos", "1"}}, 1, true},
      {"chinese yes", {{"retained", "是"}}, 0, true},
      {"other text", {{"retained", "on"}}, 0, false},
      {"low 8 bits", {{"qos", "258"}}, 2, false},
      {"unreadable qos", {{"qos", "x"}}, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto o = std::any_cast<pubArgOption>(n.node->ConvertArgs(0, r.conf));
    EXPECT_EQ(o.qos, r.qos);
    EXPECT_EQ(o.retained, r.retained);
  }
}

}  // namespace
}  // namespace mqttv3
