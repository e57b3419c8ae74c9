// MqttV3Client: the stream object of "sp.mqttv3" / "sp.mqttv3client", an
// MQTT 3.1.1 client that publishes byte messages and delivers the
// messages of subscribed topic filters to local subscribers. Local
// patterns go to the broker unchanged as filters (QoS 0); each incoming
// message is published on the local hub under its own topic as (0,
// payload, topic). Settings: "connstr" (with "tcp://" put in front when it
// has no "//"), "user", "pass", "clientid", "keepalive" (seconds, 5).
//
// The client reconnects by itself with a clean session; every connection
// marks the table's topics pending again and a table check subscribes
// them. "evt/notify": (5) started, (4, error) set-up refused, (2, broker,
// "") connected, (3, "", error) lost, plus those of sputils::HubClient;
// "evt/notifyext": (9, length, payload, topic) per finished publish.
//
// Thread-safe; made by the node store (register.h).
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corekit/strmap.h"
#include "vek-plugs/3rd/mqtt/mqtt_node.h"

namespace mqttv3 {

// The publish option ConvertArgs gives.
struct pubArgOption {
  uint8_t qos = 0;
  bool retained = false;
};

class MqttV3Client : public mqtt::MqttNode {
 public:
  explicit MqttV3Client(const std::string& key);
  ~MqttV3Client() override;

  // Always none: a refused set-up is reported as (4, error).
  corekit::Error CheckStart() override;
  // 1 when the broker took the message within 5 s, else -1.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  std::pair<int64_t, corekit::Error> PubMqtt(const std::string& topic, uint8_t qos, bool retain,
                                             const corekit::Bytes& payload);
  std::any ConvertArgs(int64_t code, const corekit::StrMap& conf) override;

 private:
  std::pair<mqtt::ClientOptions, corekit::Error> clientOptions() override;
  void onClient(mqtt::PahoClient& c) override;
  corekit::Error subscribeAtBroker(std::vector<sputils::suboption>& lst) override;
  corekit::Error unsubscribeAtBroker(const std::vector<std::string>& topics) override;

  int keepAliveSecs = 5;
};

}  // namespace mqttv3
