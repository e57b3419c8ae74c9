// MqttNode: what the MQTT 3.1.1 and MQTT 5 stream objects share on top of
// sputils::HubClient: their settings ("connstr", "user", "pass",
// "clientid", "maxmsgbytes": the largest payload taken from the broker,
// kDefaultMaxMessageBytes when missing or not above 0), the Paho client
// made by CheckStart and dropped by Close, the connection-up and message
// callbacks, the status text "connstr,status,ex:<hub status>" (then
// ", connfail:%d([time]<latest>)" once connection attempts or the set-up
// failed; ", lost:%d([time]<latest>)" once connections were lost;
// ", toolarge:%d([time]<latest>)" once messages over the size bound were
// dropped; each logged once a minute per cause; ", pubfail:%d(<last
// error>)" once publishes failed, as while the broker is away;
// ", dropped:%d" once messages were dropped for a full delivery lane) and
// the (9, length, payload, topic) event of a publish done. A node
// supplies makeClient and the broker steps.
//
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "corekit/bytes.h"
#include "corekit/strmap.h"
#include "hux/goutils/utils/failure_tally.h"
#include "vek-plugs/3rd/mqtt/paho_client.h"
#include "vek-plugs/sp/sputils/hub_client.h"
#include "vek-plugs/3rd/mqtt/delivery.h"

namespace mqtt {

class MqttNode : public sputils::HubClient {
 public:
  // From a canonical key text; connects to nothing.
  MqttNode(const std::string& key, uint8_t subQos);
  // Every node's destructor calls Close first.
  ~MqttNode() override;

  // The set-up error, reported as (4, error) and, when setupStatus,
  // shown as "创建连接异常:%s"; the node counts as started either way.
  corekit::Error startNode(bool setupStatus);
  corekit::Error Close() override;
  std::string GetStatus(const corekit::Args& args) override;
  int32_t ConnectN() const { return connectN.load(); }

 protected:
  // The client settings of the node's protocol (with the address from
  // BrokerURI); an error refuses the set-up.
  virtual std::pair<ClientOptions, corekit::Error> clientOptions() = 0;
  // The node's own callbacks on a client being made (loss, attempts).
  virtual void onClient(PahoClient& c) = 0;
  // A failed Close of the client, shown by the MQTT 5 node.
  virtual void closeFailed(const corekit::Error&) {}
  PahoClientPtr client();
  // Reports a publish done and gives its result, 1.
  std::pair<int64_t, corekit::Error> published(const std::string& topic, const corekit::Bytes& payload);
  // Counts a failed publish for the status and gives (-1, err).
  std::pair<int64_t, corekit::Error> pubFailed(corekit::Error err);
  ClientOptions baseOptions(const std::string& scheme) const;

  corekit::StrMap conf;
  std::string addr, clientId, user, pass;

 private:
  corekit::Error checkConnect();

  std::atomic<int32_t> connectN{0};
  utils::FailureTally connFails;
  utils::FailureTally losses;
  utils::FailureTally tooLarge;
  std::mutex failMu;
  int64_t pubFails = 0;     // guarded by failMu
  std::string lastPubErr;  // guarded by failMu
  // Messages from the broker reach the hub in order through it.
  const DeliveryLane lane;
  std::mutex cltMu;
  PahoClientPtr clt;  // guarded by cltMu; written under startlk
};

}  // namespace mqtt
