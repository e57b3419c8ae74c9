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
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subpub.h"
#include "vek-plugs/3rd/mqtt/paho_client.h"
#include "vek-plugs/sp/sputils/hub_client.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace mqttv3 {

// The publish option ConvertArgs gives.
struct pubArgOption {
  uint8_t qos = 0;
  bool retained = false;
};

class MqttV3Client : public sputils::HubClient,
                    public subpub::IPub,
                    public corekit::CheckEngineStarter,
                    public corekit::StatuGetter,
                    public corekit::Closer,
                    public sputils::ArgsConverter {
 public:
  // From a canonical key text; connects to nothing.
  explicit MqttV3Client(const std::string& key);
  ~MqttV3Client() override;

  corekit::Error CheckStart() override;
  corekit::Error Close() override;
  // 1 when the broker took the message within 5 s, else -1.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  std::pair<int64_t, corekit::Error> PubMqtt(const std::string& topic, uint8_t qos, bool retain,
                                             const corekit::Bytes& payload);
  std::any ConvertArgs(int64_t code, const corekit::StrMap& conf) override;
  // "connstr,status,ex:<hub status>".
  std::string GetStatus(const corekit::Args& args) override;

  int32_t ConnectN() const { return connectN.load(); }
  const std::string& BrokerAddr() const { return addr; }

 private:
  corekit::Error subscribeAtBroker(std::vector<sputils::suboption>& lst) override;
  corekit::Error unsubscribeAtBroker(const std::vector<std::string>& topics) override;
  corekit::Error checkConnect();
  mqtt::PahoClientPtr client();

  corekit::StrMap conf;
  std::string addr;
  std::string clientId, user, pass;
  int keepAliveSecs = 5;
  std::atomic<int32_t> connectN{0};

  std::mutex cltMu;
  mqtt::PahoClientPtr clt;  // guarded by cltMu; written under startlk
};

}  // namespace mqttv3
