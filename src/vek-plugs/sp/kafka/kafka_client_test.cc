#include "vek-plugs/sp/kafka/kafka_client.h"

#include <gtest/gtest.h>
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "hux/goutils/utils/logger_testing.h"
#include "vek-plugs/sp/kafka/kafka_broker_testing.h"
#include "vek-plugs/3rd/mqtt/mqtt_testing.h"
#include "vek-plugs/sp/kafka/register.h"

namespace kafka {
namespace {

using mqtt::testing::Recorder;
using mqtt::testing::RefusedPort;

constexpr int16_t kProduceApiKey = 0;

// librdkafka's in-process cluster of three brokers speaking the real
// protocol on loopback, and a producer of the test's own.
class MockCluster {
 public:
  MockCluster() {
    char errstr[256];
    rd_kafka_conf_t* conf = rd_kafka_conf_new();
    rd_kafka_conf_set(conf, "log_level", "0", errstr, sizeof errstr);
    rk = rd_kafka_new(RD_KAFKA_PRODUCER, conf, errstr, sizeof errstr);
    mc = rd_kafka_mock_cluster_new(rk, 3);
    brokers = rd_kafka_mock_cluster_bootstraps(mc);
  }
  ~MockCluster() {
    rd_kafka_mock_cluster_destroy(mc);
    rd_kafka_destroy(rk);
  }
  rd_kafka_t* rk;
  rd_kafka_mock_cluster_t* mc;
  std::string brokers;
};

struct Node : mqtt::testing::StreamNode<KafkaClient> {
  explicit Node(const std::string& addr, corekit::StrMap more = {})
      : StreamNode((Register(), "kafka"), withAddr(addr, std::move(more))) {}
  static corekit::StrMap withAddr(const std::string& addr, corekit::StrMap m) {
    m["addr"] = addr;
    return m;
  }
};

TEST(KafkaClient, ProducesAcknowledgedAndConsumesPartitionZeroFromTheNewestOffset) {
  MockCluster cluster;
  ASSERT_EQ(rd_kafka_mock_topic_create(cluster.mc, "k1", 3, 3), RD_KAFKA_RESP_ERR_NO_ERROR);
  Node n(cluster.brokers);
  // Works before CheckStart: the producer is made on first use.
  EXPECT_EQ(n.node->Pub("k1", 0, corekit::MakeArgs(std::string("early"))), 1);
  EXPECT_EQ(n.events.Count("evt/notifyext:9|5|b:early|k1"), 1u);
  EXPECT_EQ(n.node->GetStatus({}), "生产者连接成功");

  ASSERT_FALSE(n.node->CheckStart());
  Recorder data;
  n.node->Sub("s1", "k1", data.Fn());
  ASSERT_TRUE(n.events.Wait("evt/notify:6|k1 sub succ"));
  EXPECT_TRUE(n.events.Wait("evt/notify:6|k1:订阅开始"));
  EXPECT_EQ(n.node->GetStatus({}), "订阅连接成功");

  // The reader starts at the end it finds; keep writing until partition 0
  // delivers. Other partitions are never read.
  int i = 0;
  EXPECT_TRUE(tasks::Eventually([&] {
    n.node->Pub("k1", 0, corekit::MakeArgs(corekit::Bytes("late" + std::to_string(i++))));
    return data.CountPrefix("k1:0|b:late") > 0;
  }));
  EXPECT_LT(data.CountPrefix("k1:0|b:late"), static_cast<size_t>(i));
  EXPECT_EQ(data.Count("k1:0|b:early|k1"), 0u);

  EXPECT_TRUE(n.node->Unsub("s1", "k1"));
  EXPECT_TRUE(n.events.Wait("evt/notify:6|k1 unsub succ"));
  EXPECT_TRUE(n.events.Wait("evt/notify:6|k1:订阅结束"));
  EXPECT_EQ(n.node->TopicL(), 0);
  // Reading nothing, it only produces, whatever connection it keeps.
  EXPECT_EQ(n.node->GetStatus({}), "生产者连接成功");
}

// Brokers that answer every request late (a WAN, a loaded cluster) still
// get every message: the first answer is awaited for the whole connect
// wait, and one producer serves every send.
TEST(KafkaClient, SlowBrokersGetEveryMessage) {
  for (int rttMs : {150, 500}) {
    SCOPED_TRACE(rttMs);
    MockCluster cluster;
    ASSERT_EQ(rd_kafka_mock_topic_create(cluster.mc, "k6", 1, 3), RD_KAFKA_RESP_ERR_NO_ERROR);
    for (int32_t id = 1; id <= 3; id++) {
      ASSERT_EQ(rd_kafka_mock_broker_set_rtt(cluster.mc, id, rttMs), RD_KAFKA_RESP_ERR_NO_ERROR);
    }
    Node n(cluster.brokers);
    int sent = 0;
    for (int i = 0; i < 3; i++) sent += n.node->Pub("k6", 0, corekit::MakeArgs(std::string("slow"))) == 1;
    EXPECT_EQ(sent, 3) << ::testing::PrintToString(n.events.Lines());
    EXPECT_EQ(n.node->GetStatus({}), "生产者连接成功");
  }
}

// The library logs every redial toward a refused broker; its lines reach
// the process log through the node, once a minute per facility, and none
// goes to stderr.
TEST(KafkaClient, LibraryLinesOfARefusedBrokerAreLoggedOnceAMinute) {
  RefusedPort port;
  utils::testing::ScopedCaptureLogger log;
  ::testing::internal::CaptureStderr();
  {
    Node n(port.addr, {{"connwait", "3s"}});
    EXPECT_EQ(n.node->Pub("k7", 0, corekit::MakeArgs(std::string("x"))), -1);
  }
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  // The library's own lines read "%LEVEL|time|FAC|rdkafka#producer-N|...".
  EXPECT_EQ(stderrText.find("|rdkafka#"), std::string::npos) << stderrText;
  std::map<std::string, int> byFacility;
  const std::string head = "kafka|6|[kafka " + port.addr + " librdkafka]";
  for (const std::string& l : log.logger->Lines()) {
    if (l.starts_with(head)) byFacility[l.substr(head.size(), l.find(':', head.size()) - head.size())]++;
  }
  EXPECT_FALSE(byFacility.empty()) << ::testing::PrintToString(log.logger->Lines());
  for (const auto& [facility, lines] : byFacility) EXPECT_EQ(lines, 1) << facility;
}

// The mock cluster cannot show what a produce request asks of the
// replicas; a stand-in broker reads it.
TEST(KafkaClient, ProduceRequestAsksEveryInSyncReplicaToAcknowledge) {
  testing::StandInBroker broker("k10");
  Node n(broker.Addr());
  EXPECT_EQ(n.node->Pub("k10", 0, corekit::MakeArgs(std::string("acked"))), 1)
      << ::testing::PrintToString(n.events.Lines());
  EXPECT_EQ(broker.Acks(), std::vector<int16_t>{-1});
}

TEST(KafkaClient, RefusedSendReportsFailAndWrittenAndGivesMinusOne) {
  MockCluster cluster;
  ASSERT_EQ(rd_kafka_mock_topic_create(cluster.mc, "k2", 1, 3), RD_KAFKA_RESP_ERR_NO_ERROR);
  Node n(cluster.brokers);
  ASSERT_EQ(n.node->Pub("k2", 0, corekit::MakeArgs(std::string("ok"))), 1);
  rd_kafka_mock_push_request_errors(cluster.mc, kProduceApiKey, 1, RD_KAFKA_RESP_ERR_MSG_SIZE_TOO_LARGE);
  EXPECT_EQ(n.node->Pub("k2", 0, corekit::MakeArgs(std::string("refused"))), -1);
  EXPECT_EQ(n.events.CountPrefix("evt/notify:7|err:kafka: "), 1u);
  EXPECT_EQ(n.events.Count("evt/notifyext:9|7|b:refused|k2"), 1u);
}

// While the producer is being made toward a refusing broker, the page
// answers from memory and already says why; each cause is logged once.
TEST(KafkaClient, RefusingBrokerShowsOnThePageAndInTheLogWhileTheProducerIsMade) {
  RefusedPort port;
  utils::testing::ScopedCaptureLogger log;
  // Each attempt waits the whole connect wait for a broker that may come.
  Node n(port.addr, {{"connwait", "3s"}});
  std::atomic<bool> done{false};
  std::thread sender([&] {
    EXPECT_EQ(n.node->Pub("k4", 0, corekit::MakeArgs(std::string("x"))), -1);
    done = true;
  });
  // The library names either the refused connection or the brokers down.
  auto unreachable = [](const std::string& text) {
    return text.find("Connection refused") != std::string::npos || text.find("brokers are down") != std::string::npos;
  };
  std::string st;
  EXPECT_TRUE(tasks::Eventually([&] {
    st = n.node->GetStatus({});
    return unreachable(st);
  })) << st;
  EXPECT_NE(st.find(", fail:"), std::string::npos) << st;
  sender.join();
  // Another send tries again; its failures are counted, not logged again.
  EXPECT_EQ(n.node->Pub("k4", 0, corekit::MakeArgs(std::string("y"))), -1);
  EXPECT_EQ(n.events.CountPrefix("evt/notify:4|err:kafka: "), 2u);
  st = n.node->GetStatus({});
  ASSERT_NE(st.find("]生产者连接异常:kafka: "), std::string::npos) << st;
  EXPECT_TRUE(unreachable(st.substr(st.find("]生产者连接异常:")))) << st;
  std::map<std::string, int> logged;
  for (const std::string& l : log.logger->Lines()) {
    // Counted by cause: the text up to its first ":".
    const std::string head = "kafka|6|[kafka " + port.addr + "]";
    if (l.starts_with(head)) logged[l.substr(head.size(), l.find(':', head.size()) - head.size())]++;
  }
  EXPECT_EQ(logged, (std::map<std::string, int>{{"生产者连接", 1}, {"生产者连接异常", 1}}))
      << ::testing::PrintToString(log.logger->Lines());
}

// A send toward brokers that went away after the producer was made ends
// by the send bound, and the page says so although a producer exists.
TEST(KafkaClient, SendToVanishedBrokersEndsByItsBoundAndIsShown) {
  MockCluster cluster;
  ASSERT_EQ(rd_kafka_mock_topic_create(cluster.mc, "k5", 1, 3), RD_KAFKA_RESP_ERR_NO_ERROR);
  Node n(cluster.brokers);
  ASSERT_EQ(n.node->Pub("k5", 0, corekit::MakeArgs(std::string("ok"))), 1);
  EXPECT_EQ(n.node->GetStatus({}), "生产者连接成功");
  for (int32_t id = 1; id <= 3; id++) rd_kafka_mock_broker_set_down(cluster.mc, id);
  EXPECT_EQ(n.node->Pub("k5", 0, corekit::MakeArgs(std::string("lost"))), -1);
  EXPECT_EQ(n.events.Count("evt/notify:7|err:kafka: Local: Message timed out"), 1u)
      << ::testing::PrintToString(n.events.Lines());
  const std::string st = n.node->GetStatus({});
  EXPECT_TRUE(st.starts_with("生产者连接成功, fail:")) << st;
  EXPECT_NE(st.find("]推送失败:kafka: Local: Message timed out)"), std::string::npos) << st;
}

TEST(KafkaClient, WithoutBrokersEverySubscriptionReportsTheMissingSetting) {
  Node n("");
  ASSERT_FALSE(n.node->CheckStart());
  n.node->Sub("s1", "k3", Recorder().Fn());
  EXPECT_TRUE(n.events.Wait("evt/notify:4|?"));
  EXPECT_TRUE(n.node->GetStatus({}).ends_with(":无效的连接参数")) << n.node->GetStatus({});
  // A payload of another kind is refused without a send.
  EXPECT_EQ(n.node->Pub("k3", 0, corekit::MakeArgs(int64_t{1})), -1);
  EXPECT_EQ(n.events.Count("evt/notify:7|err:推送[k3]失败,仅支持[]byte/string类型数据"), 1u);
  EXPECT_EQ(n.events.CountPrefix("evt/notifyext:"), 0u);
}

}  // namespace
}  // namespace kafka
