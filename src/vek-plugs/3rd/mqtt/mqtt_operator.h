// MqttOperator: one MQTT 3.1.1 client per key text, shared by the MQTT
// sessions whose settings give that key ("addr", "user", "pass",
// "clientid"). It keeps the broker filters its sessions need (local
// filter -> broker filter), subscribes all of them in a run after every
// connection and passes every received message to its wildcard hub under
// the message's topic with one argument, the payload bytes; under "evt" it
// publishes (2) after each connection and (5, error text) after each loss.
//
// A run holds no lock while it waits for the broker: a refused filter is
// tried again after a growing pause, and the run ends as soon as the
// connection it belongs to is gone. Thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subscribe.h"
#include "corekit/time.h"
#include "vek-plugs/3rd/mqtt/paho_client.h"
#include "vek-plugs/3rd/mqtt/delivery.h"

namespace mqtt {

class MqttOperator : public corekit::Object, public corekit::Closer, public corekit::StatuGetter {
 public:
  explicit MqttOperator(const std::string& key);
  ~MqttOperator() override;

  // Connects once, without waiting for the outcome.
  void CheckStart();
  corekit::Error SubEx(const std::string& id, const std::string& brokerFilter, const std::string& localFilter,
                       subpub::SubCallback fn);
  void Unsub(const std::string& id, const std::string& localFilter);
  corekit::Error Pub(const std::string& topic, int qos, bool retain, const corekit::Bytes& payload);
  // "%s, connectstatus:%d, ex:%s, sublst-n:%d" (and ", dropped:%d" once
  // messages were dropped for a full delivery lane).
  std::string GetStatus(const corekit::Args& args) override;
  // Disconnects (100 ms for work in progress) and ends the runs.
  corekit::Error Close() override;

  // The first pause after a refused filter; doubled up to 30 s.
  std::atomic<corekit::Duration> RetryPause{corekit::Second};
  int32_t ConnectIdx() const { return connectIdx.load(); }

 private:
  void connect();
  void innerSublst(int32_t idx);
  corekit::Error innerSubtopic(const std::string& filter);
  PahoClientPtr client();
  void setStatus(const std::string& text);
  // Waits up to d unless the run of idx is over; true while it goes on.
  bool runGoesOn(int32_t idx, corekit::Duration d);
  bool runAlive(int32_t idx) const;
  // A run's own thread, at its end: nothing of the operator after it.
  void leaveRun();

  std::atomic<int32_t> startedflag{0};
  std::atomic<int32_t> connectIdx{0};
  std::atomic<int32_t> connectStatus{0};
  std::atomic<bool> closing{false};
  // 1 from the start of a run until the next loss: new filters are
  // subscribed at once. Atomic, so that the loss never waits for lk.
  std::atomic<int32_t> subflag{0};
  corekit::StrMap confMap;
  const std::shared_ptr<subpub::Subscribe> ex;

  std::mutex lk;
  std::unordered_map<std::string, std::string> sublst;  // guarded by lk
  int64_t subN = 0;                                     // guarded by lk

  // Messages from the broker reach the hub in order through it.
  const DeliveryLane lane;
  std::mutex cltMu;
  PahoClientPtr clt;                // guarded by cltMu
  // Subscription runs; one that ends takes itself out and detaches, so no
  // finished thread is held.
  std::vector<std::thread> runs;    // guarded by cltMu
  std::condition_variable runCv;    // with cltMu: a run's pause ends early

  std::mutex statusMu;
  std::string status;  // guarded by statusMu
};

}  // namespace mqtt
