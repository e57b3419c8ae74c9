// KafkaClient: the stream object of "sp.kafka": publishes byte messages to
// Kafka topics with a synchronous producer acknowledged by all in-sync
// replicas, and delivers partition 0 of each subscribed topic, from its
// newest offset, to local subscribers as (0, value, topic) under the
// topic. Settings: "addr", the broker list ("," separated); "connwait",
// how long making a connection waits for the brokers' first answer
// (duration text, kConnectWait when missing or not above 0).
//
// Both connections are made on first need (the consumer by the worker's
// first subscription or table check, the producer by the first Pub) and
// kept until Close. Each topic is read on a thread of its own. Events on
// "evt/notify": (5) started, (4, none) no brokers, (4, error) a
// connection failed, (6, "%s:订阅开始") / (6, "%s:订阅结束") a topic's
// reading began / ended, (7, error) a failed subscription or send or an
// unsupported payload, plus those of sputils::HubClient; on
// "evt/notifyext" (9, length, payload, topic) after every send attempt.
//
// Failures nobody answers for (a broker refusing or gone, a send not
// acknowledged) are counted and shown on the status page (", fail:%d(<the
// latest>)") and logged once a minute per cause, the library's own lines
// once a minute per facility. A send holds its caller at most the connect
// wait for the producer and kSendWait for the brokers' acknowledgement.
//
// Thread-safe; made by the node store (register.h).
#pragma once

#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "hux/goutils/utils/failure_tally.h"
#include "corekit/subpub/subpub.h"
#include "vek-plugs/sp/kafka/kafka_conn.h"
#include "vek-plugs/sp/sputils/hub_client.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace kafka {

// The publish option ConvertArgs gives; the node does not read it.
struct pubArgOption {
  uint8_t qos = 0;
  bool retained = false;
};

class KafkaClient : public sputils::HubClient {
 public:
  explicit KafkaClient(const std::string& key);
  ~KafkaClient() override;

  corekit::Error CheckStart() override;
  corekit::Error Close() override;
  // 1 once the brokers acknowledged, else -1; blocks until then.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  std::any ConvertArgs(int64_t code, const corekit::StrMap& conf) override;
  std::string GetStatus(const corekit::Args& args) override;

 private:
  corekit::Error subscribeAtBroker(std::vector<sputils::suboption>& lst) override;
  corekit::Error unsubscribeAtBroker(const std::vector<std::string>&) override { return {}; }
  corekit::Error checkTable() override { return checkSubConnect(); }
  corekit::Error checkSubConnect();
  int64_t innerCheckPub(const std::string& topic, const corekit::Bytes& payload);
  std::shared_ptr<ConsumerConn> consumerConn();
  std::shared_ptr<SyncProducer> producer();
  // The producer, made when there is none.
  std::pair<std::shared_ptr<SyncProducer>, corekit::Error> checkProducer();
  void setInitalErrmsg(const std::string& text);
  // Counts, shows and logs a failure under which.
  FailureFunc failureFunc(const std::string& which) const;
  // Those and the library's lines, for a connection made as which.
  Reports reports(const std::string& which) const;

  const std::string addr;
  const corekit::Duration connWait;
  const std::shared_ptr<utils::FailureTally> failures;
  const std::shared_ptr<utils::FailureTally> libLines;

  // Never held while a connection is made or used: the status page
  // reads under it.
  std::mutex mu;
  std::shared_ptr<ConsumerConn> consumer;  // guarded by mu
  std::shared_ptr<SyncProducer> pub;       // guarded by mu; set under publk
  std::string initalErrmsg;                // guarded by mu

  // Held while the producer is made.
  std::mutex publk;
  corekit::Error lastMakeErr;          // guarded by publk
  std::atomic<uint64_t> makeTries{0};  // written under publk
};

}  // namespace kafka
