/*
 * Supplies the protocol-specific steps of mqtt::MqttNode: connection options, client callbacks,
 * and subscribing and unsubscribing at the broker. A publish passes from Pub, which decodes
 * loosely typed arguments, to PubMqtt, which waits for the client's result. Broker requests first
 * take the current client and fail at once when there is none, so CheckStart has to come before
 * the first publish.
 */
#include "vek-plugs/sp/mqttv3/mqttv3_client.h"

#include "corekit/format.h"
#include "corekit/io_errors.h"

namespace mqttv3 {
namespace {

constexpr corekit::Duration kSubWait = 2 * corekit::Second;
constexpr corekit::Duration kPubWait = 5 * corekit::Second;

const corekit::Error& errEOF() {
  static const corekit::Error& err = corekit::NewProcessError("EOF");
  return err;
}

// The match is exact: "True", "Yes" or "on" count as no.
bool yes(const std::string& v) {
  return v == "true" || v == "TRUE" || v == "1" || v == "YES" || v == "yes" || v == "是";
}

}  // namespace

MqttV3Client::MqttV3Client(const std::string& key) : MqttNode(key, 0) {
  keepAliveSecs = static_cast<int>(conf.IntByName("keepalive", 5));
}

// Closes while this class's overrides and fields still exist; the callbacks set in onClient hold a
// raw this.
MqttV3Client::~MqttV3Client() { Close(); }

std::pair<mqtt::ClientOptions, corekit::Error> MqttV3Client::clientOptions() {
  mqtt::ClientOptions o = baseOptions("tcp://");
  if (addr.empty()) return {o, corekit::NewError("无效连接参数")};
  // Protocol level 4 is MQTT 3.1.1.
  o.version = 4;
  o.keepAliveSecs = keepAliveSecs;
  o.clean = true;
  o.connectTimeoutSecs = 30;
  o.minRetrySecs = 1;
  o.maxRetrySecs = 10;
  o.firstRetry = 5 * corekit::Second;
  return {o, {}};
}

void MqttV3Client::onClient(mqtt::PahoClient& c) {
  c.OnConnectionLost = [this](const std::string& cause) {
    notify(corekit::MakeArgs(sputils::kMsgDisconnected, std::string(), cause));
    setStatus("连接丢失:" + cause);
  };
  c.OnConnectAttempt = [this](const std::string& u) { setStatus("尝试连接:" + u); };
}

corekit::Error MqttV3Client::CheckStart() {
  startNode(false);
  return {};
}

// Options come from a pubArgOption in last place or, failing that, from a form-encoded string in
// second place: "qos=0&retained=1" publishes at QoS 0, retained. With neither, the message goes at
// QoS 1, not retained. A payload that PayloadArg can't turn into bytes gives -1 before anything is
// sent.
int64_t MqttV3Client::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  if (args.empty()) return -1;
  uint8_t qos = 1;
  bool retain = false;
  if (args.size() >= 2) {
    if (const auto* o = std::any_cast<pubArgOption>(&args.back())) {
      qos = o->qos;
      retain = o->retained;
    } else if (const auto* text = std::any_cast<std::string>(&args[1])) {
      corekit::StrMap m;
      m.URLFormDecode(*text);
      qos = m.U8ByName("qos", 1);
      retain = m.IntByName("retained", 0) == 1;
    }
  }
  std::optional<corekit::Bytes> payload = mqtt::PayloadArg(args[0]);
  if (!payload) return -1;
  auto [n, err] = PubMqtt(topic, qos, retain, *payload);
  return err ? -1 : n;
}

std::pair<int64_t, corekit::Error> MqttV3Client::PubMqtt(const std::string& topic, uint8_t qos, bool retain,
                                                         const corekit::Bytes& payload) {
  auto c = client();
  if (!c) return {-1, corekit::ErrClosedPipe};
  corekit::Error err = c->Publish(topic, payload.view(), qos, retain, std::nullopt, kPubWait);
  if (err == mqtt::ErrWaitTimeout()) return pubFailed(corekit::NewError("等待响应超时"));
  // A publish the client finished with an error was not delivered.
  if (err) return pubFailed(err);
  return published(topic, payload);
}

// A missing "qos" gives 0 here, while Pub called without options uses 1, so passing the option
// converted from an empty map lowers the QoS.
std::any MqttV3Client::ConvertArgs(int64_t, const corekit::StrMap& m) {
  pubArgOption o;
  if (std::string r = m.StringByName("retained", ""); !r.empty()) o.retained = yes(r);
  if (!m.StringByName("qos", "").empty()) o.qos = m.U8ByName("qos", 0);
  return o;
}

// Sends one request per filter, so an error belongs to a single topic. The first failure ends the
// loop and later filters are not sent; each request has its own 2 s limit, so three slow filters
// can take about 6 s.
corekit::Error MqttV3Client::subscribeAtBroker(std::vector<sputils::suboption>& lst) {
  auto c = client();
  if (!c) return errEOF();
  for (const sputils::suboption& e : lst) {
    corekit::Error err = c->Subscribe({{e.topic, e.qos}}, kSubWait);
    if (err == mqtt::ErrWaitTimeout()) return corekit::Errorf("[%s]等待订阅响应超时", e.topic);
    // A refused filter is a failure too: it stays pending.
    if (err) return err;
  }
  return {};
}

// Unlike subscribing, all topics go in one request under a single 2 s limit.
corekit::Error MqttV3Client::unsubscribeAtBroker(const std::vector<std::string>& topics) {
  auto c = client();
  if (!c) return errEOF();
  corekit::Error err = c->Unsubscribe(topics, kSubWait);
  if (err == mqtt::ErrWaitTimeout()) return corekit::NewError("等待取消订阅响应超时");
  return err;
}

}  // namespace mqttv3
