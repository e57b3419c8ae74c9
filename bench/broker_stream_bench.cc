// Messages through the broker stream nodes: one publisher node of each kind
// ("sp.mqttv3", "sp.mqtt", "sp.kafka") sends, a subscriber node of its own
// connection receives. Each Pub waits for the broker (MQTT QoS 1 PUBACK,
// Kafka acknowledgement of all replicas). Counters: delivered messages per
// second and the p99 of publish-to-delivery latency. The MQTT runs use a
// mosquitto of their own and report beside them, in the same run on the
// same broker, mosquitto_pub -> mosquitto_sub throughput at QoS 1; Kafka
// runs on librdkafka's in-process cluster of three brokers.
#include <benchmark/benchmark.h>
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "corekit/url_form.h"
#include "vek-plugs/3rd/mqtt/mqtt_broker_testing.h"
#include "vek-plugs/sp/kafka/kafka_client.h"
#include "vek-plugs/sp/mqttv3/mqttv3_client.h"
#include "vek-plugs/sp/mqttv5/mqttv5_client.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// What the subscriber node received: time stamps in the first 8 bytes,
// 0 for warm-up messages.
struct Receiver {
  std::mutex mu;
  std::vector<int64_t> latencies;  // guarded by mu
  std::atomic<bool> warm{false};
  std::atomic<int64_t> got{0};
  subpub::SubCallback Fn() {
    return [this](const std::string&, const std::string&, const corekit::Args& args) {
      const auto& b = std::any_cast<const corekit::Bytes&>(args[1]);
      int64_t sent = 0;
      std::memcpy(&sent, b.data(), sizeof sent);
      if (sent == 0) {
        warm.store(true);
        return true;
      }
      std::lock_guard g(mu);
      latencies.push_back(nowNs() - sent);
      got.fetch_add(1);
      return true;
    };
  }
};

template <class Pred>
bool waitFor(Pred p, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (!p() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return p();
}

// Publishes through pub until sub's receiver has everything; fills the
// counters.
template <class Node>
void run(benchmark::State& state, Node& pub, Node& sub, const std::string& topic, size_t size) {
  Receiver rx;
  sub.CheckStart();
  pub.CheckStart();
  sub.Sub("bench", topic, rx.Fn());
  std::string payload(std::max<size_t>(size, sizeof(int64_t)), 'x');
  std::memset(payload.data(), 0, sizeof(int64_t));
  if (!waitFor(
          [&] {
            pub.Pub(topic, 0, corekit::MakeArgs(payload));
            return rx.warm.load();
          },
          std::chrono::seconds(30))) {
    return state.SkipWithError("subscription not ready");
  }
  int64_t sent = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    const int64_t t = nowNs();
    std::memcpy(payload.data(), &t, sizeof t);
    if (pub.Pub(topic, 0, corekit::MakeArgs(payload)) != 1) state.SkipWithError("a publish failed");
    sent++;
  }
  if (!waitFor([&] { return rx.got.load() >= sent; }, std::chrono::seconds(60))) state.SkipWithError("deliveries missing");
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<int64_t> all;
  {
    std::lock_guard g(rx.mu);
    all = rx.latencies;
  }
  std::sort(all.begin(), all.end());
  state.counters["msgs/s"] = static_cast<double>(all.size()) / secs;
  state.counters["p99_ms"] = all.empty() ? 0 : static_cast<double>(all[all.size() * 99 / 100]) / 1e6;
  state.SetItemsProcessed(static_cast<int64_t>(all.size()));
  sub.Unsub("bench", topic);
  pub.Close();
  sub.Close();
}

// mosquitto_pub -l at QoS 1 into mosquitto_sub -C n: messages per second,
// or 0 when the tools are missing. The subscriber's session is made first
// and kept by the broker, so nothing sent before it is connected is lost.
double mosquittoClients(uint16_t port, size_t size, int n) {
  const std::string sub = corekit::Sprintf("mosquitto_sub -p %d -t bench/clients -q 1 -c -i quorin-bench-sub", int64_t{port});
  if (std::system((sub + " -W 1 > /dev/null 2>&1").c_str()) == -1) return 0;
  const auto start = Clock::now();
  std::thread subscriber([&] { (void)std::system(corekit::Sprintf("%s -C %d > /dev/null 2>&1", sub, int64_t{n}).c_str()); });
  FILE* f = ::popen(corekit::Sprintf("mosquitto_pub -p %d -t bench/clients -q 1 -l > /dev/null 2>&1", int64_t{port}).c_str(), "w");
  if (f) {
    std::string line(size, 'x');
    line.push_back('\n');
    for (int i = 0; i < n; i++) std::fwrite(line.data(), 1, line.size(), f);
    ::pclose(f);
  }
  subscriber.join();
  return f ? n / std::chrono::duration<double>(Clock::now() - start).count() : 0;
}

template <class Node>
void BM_MqttNode(benchmark::State& state, const char* scheme) {
  const size_t size = static_cast<size_t>(state.range(0));
  mqtt::testing::OwnBroker broker;
  if (!broker.started) return state.SkipWithError("mosquitto did not start");
  const std::string connstr = std::string(scheme) + broker.Addr();
  Node pub("connstr=" + connstr + "&connrand=pub");
  Node sub("connstr=" + connstr + "&connrand=sub");
  run(state, pub, sub, "bench/node", size);
  state.counters["mosquitto_clients_msgs/s"] = mosquittoClients(broker.port, size, 20000);
}

void BM_MqttV3Node(benchmark::State& state) { BM_MqttNode<mqttv3::MqttV3Client>(state, "tcp://"); }
void BM_MqttV5Node(benchmark::State& state) { BM_MqttNode<mqttv5::MqttV5Client>(state, "mqtt://"); }

void BM_KafkaNode(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  char errstr[256];
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  rd_kafka_conf_set(conf, "log_level", "0", errstr, sizeof errstr);
  rd_kafka_t* rk = rd_kafka_new(RD_KAFKA_PRODUCER, conf, errstr, sizeof errstr);
  rd_kafka_mock_cluster_t* mc = rd_kafka_mock_cluster_new(rk, 3);
  rd_kafka_mock_topic_create(mc, "bench", 1, 3);
  const std::string brokers = rd_kafka_mock_cluster_bootstraps(mc);
  {
    kafka::KafkaClient pub("addr=" + corekit::QueryEscape(brokers) + "&connrand=pub");
    kafka::KafkaClient sub("addr=" + corekit::QueryEscape(brokers) + "&connrand=sub");
    run(state, pub, sub, "bench", size);
  }
  rd_kafka_mock_cluster_destroy(mc);
  rd_kafka_destroy(rk);
}

BENCHMARK(BM_MqttV3Node)->Arg(100)->Arg(4096)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MqttV5Node)->Arg(100)->Arg(4096)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KafkaNode)->Arg(100)->Arg(4096)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
