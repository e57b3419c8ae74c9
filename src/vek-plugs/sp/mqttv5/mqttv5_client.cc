#include "vek-plugs/sp/mqttv5/mqttv5_client.h"

#include <cctype>

#include "corekit/format.h"
#include "corekit/io_errors.h"
#include "corekit/time_text.h"

namespace mqttv5 {
namespace {

constexpr corekit::Duration kSubWait = corekit::Second;
constexpr corekit::Duration kPubWait = 2 * corekit::Second;

// Decimal text into 32 bits; 0 when it does not read as a number.
uint32_t u32(const std::string& text) {
  corekit::StrMap m{{"v", text}};
  return static_cast<uint32_t>(m.IntByName("v", 0));
}

}  // namespace

corekit::Error CheckURL(const std::string& url) {
  size_t sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return corekit::Errorf("parse \"%s\": missing protocol scheme", url);
  std::string rest = url.substr(sep + 3);
  std::string host = rest.substr(0, rest.find('/'));
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return corekit::Errorf("parse \"%s\": net/url: invalid control character in URL", url);
  }
  size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    std::string port = host.substr(colon + 1);
    for (unsigned char c : port) {
      if (!std::isdigit(c)) return corekit::Errorf("parse \"%s\": invalid port \":%s\" after host", url, port);
    }
  }
  return {};
}

MqttV5Client::MqttV5Client(const std::string& key) : MqttNode(key, 1) {}

MqttV5Client::~MqttV5Client() { Close(); }

std::pair<mqtt::ClientOptions, corekit::Error> MqttV5Client::clientOptions() {
  mqtt::ClientOptions o = baseOptions("mqtt://");
  if (addr.empty()) return {o, corekit::NewError("invalid server addr")};
  if (corekit::Error err = CheckURL(o.serverURI)) return {o, err};
  o.version = 5;
  o.keepAliveSecs = 5;
  o.clean = false;
  o.connectTimeoutSecs = 10;
  // After a loss the library's first redial waits the least back-off, as
  // for MQTT 3.1.1 (at 10 s a broker back at once was rejoined 11 s
  // later); the pause grows to 10 s while attempts fail.
  o.minRetrySecs = 1;
  o.maxRetrySecs = 10;
  o.firstRetry = 10 * corekit::Second;
  return {o, {}};
}

void MqttV5Client::onClient(mqtt::PahoClient& c) {
  c.OnServerDisconnect = [this](int code, bool hasProps, const std::string& reason) {
    notify(corekit::MakeArgs(sputils::kMsgDisconnected, std::string(),
                             hasProps ? reason : corekit::Sprintf("reason code: %d", code)));
  };
  c.OnConnectionLost = [this](const std::string& cause) {
    setStatus("断开连接:" + cause);
    notify(corekit::MakeArgs(sputils::kMsgDisconnected, std::string(), cause));
  };
}

int64_t MqttV5Client::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  if (args.empty()) return -1;
  uint8_t qos = 1;
  uint32_t expiry = 0;
  if (args.size() >= 2) {
    if (const auto* o = std::any_cast<pubArgOption>(&args.back())) {
      qos = o->qos;
      expiry = o->expiry.value_or(0);
    } else if (const auto* text = std::any_cast<std::string>(&args[1])) {
      corekit::StrMap m;
      m.URLFormDecode(*text);
      qos = m.U8ByName("qos", 1);
      expiry = static_cast<uint32_t>(m.IntByName("exp", 0));
    }
  }
  std::optional<corekit::Bytes> payload = mqtt::PayloadArg(args[0]);
  if (!payload) return -1;
  auto [n, err] = PubMqtt(topic, qos, expiry, *payload);
  return err ? -1 : n;
}

std::pair<int64_t, corekit::Error> MqttV5Client::PubMqtt(const std::string& topic, uint8_t qos, uint32_t expiry,
                                                         const corekit::Bytes& payload) {
  auto c = client();
  if (!c) return {-1, corekit::ErrClosedPipe};
  if (corekit::Error err = c->Publish(topic, payload.view(), qos, false, expiry, kPubWait)) return pubFailed(err);
  return published(topic, payload);
}

std::any MqttV5Client::ConvertArgs(int64_t, const corekit::StrMap& m) {
  std::optional<pubArgOption> o;
  if (std::string exp = m.StringByName("msgexp", ""); !exp.empty()) {
    o.emplace();
    o->expiry = u32(exp);
  }
  if (!m.StringByName("qos", "").empty()) {
    if (!o) o.emplace();
    o->qos = m.U8ByName("qos", 0);
  }
  return o ? std::any(*o) : std::any();
}

corekit::Error MqttV5Client::subscribeAtBroker(std::vector<sputils::suboption>& lst) {
  auto c = client();
  if (!c) return corekit::ErrClosedPipe;
  std::vector<std::pair<std::string, int>> filters;
  for (const auto& e : lst) filters.emplace_back(e.topic, e.qos);
  return c->Subscribe(filters, kSubWait);
}

corekit::Error MqttV5Client::unsubscribeAtBroker(const std::vector<std::string>& topics) {
  auto c = client();
  if (!c) return corekit::ErrClosedPipe;
  return c->Unsubscribe(topics, kSubWait);
}

}  // namespace mqttv5
