// MqttV5Client: the stream object of "sp.mqtt" / "sp.mqttv5client", an
// MQTT 5 client that publishes byte messages with a message-expiry
// property and delivers the messages of subscribed topic filters to local
// subscribers as (0, payload, topic) under their own topic. Local patterns
// go to the broker unchanged (QoS 1). Settings: "connstr" (with "mqtt://"
// put in front when it has no "//"), "user", "pass", "clientid".
//
// The client connects in the background and reconnects by itself (keep-
// alive 5 s, no clean start, a session that ends with the connection);
// each connection subscribes the table again. "evt/notify": (5) started,
// (4, error) set-up failed, (2, broker, "") connected, (3, "", reason) the
// broker disconnected or the connection failed, plus those of
// sputils::HubClient; "evt/notifyext": (9, length, payload, topic) per
// publish done.
//
// Thread-safe; made by the node store (register.h).
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corekit/strmap.h"
#include "vek-plugs/3rd/mqtt/mqtt_node.h"

namespace mqttv5 {

// The publish option ConvertArgs gives: a QoS and maybe a message expiry
// in seconds.
struct pubArgOption {
  uint8_t qos = 0;
  std::optional<uint32_t> expiry;
};

class MqttV5Client : public mqtt::MqttNode {
 public:
  explicit MqttV5Client(const std::string& key);
  ~MqttV5Client() override;

  // The set-up error, if any; the node counts as started either way.
  corekit::Error CheckStart() override { return startNode(true); }
  // 1 when the client reports the publish done within 2 s, else -1.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  std::pair<int64_t, corekit::Error> PubMqtt(const std::string& topic, uint8_t qos, uint32_t expiry,
                                             const corekit::Bytes& payload);
  // An option when "msgexp" or "qos" is set, else none.
  std::any ConvertArgs(int64_t code, const corekit::StrMap& conf) override;

 private:
  std::pair<mqtt::ClientOptions, corekit::Error> clientOptions() override;
  void onClient(mqtt::PahoClient& c) override;
  void closeFailed(const corekit::Error& err) override { setStatus("停止出现异常:" + err.Error()); }
  corekit::Error subscribeAtBroker(std::vector<sputils::suboption>& lst) override;
  corekit::Error unsubscribeAtBroker(const std::vector<std::string>& topics) override;
};

// The parse of an MQTT URL: scheme "://" host, an optional numeric port
// and path; the error names what is wrong.
corekit::Error CheckURL(const std::string& url);

}  // namespace mqttv5
