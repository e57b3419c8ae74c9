// The MQTT sessions, made through the factory with (session id, settings,
// hub) and publishing on the creator's hub under the session id:
//   "pub.mqtt": (2) Start, (4, payload) a block published, (21, error) a
//     failed Pub, (9) Close. Settings "que", "copybuf", "pubtopic",
//     "pubtopicprefix", "pubtopicsuffix".
//   "sub.mqtt": (2) subscribed, (10, error) Start failed, (11, topic,
//     payload) per message, (9) Close. Settings "topic" (local filter),
//     "mqtttopic" (broker filter, "topic" by default), "pubque".
// Both: "connstr", "user", "pass", "clientid", "connrand" choose the
// shared operator (operator_store.h).
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "vek-plugs/3rd/mqtt/mqtt_operator.h"
#include "vekbase/plugins/tcpsubpub/tcp_session.h"

namespace mqtt {

class PubMqttSession : public tcpsubpub::TcpSession, public subpub::IPub {
 public:
  PubMqttSession(std::string sessionid, corekit::StrMap conf, std::shared_ptr<subpub::ISubPub> notify)
      : TcpSession(std::move(sessionid), std::move(conf), std::move(notify), 9) {}
  void Start() override;
  // Also gives the publishing queue back.
  corekit::Error Close() override;
  // 1 published (or queued), -1 refused by the operator, 0 otherwise.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;

 private:
  int64_t publish(const std::string& topic, const corekit::Bytes& payload);

  std::atomic<bool> started{false};
  std::mutex mu;
  std::shared_ptr<chantask::ChanTask> que;  // guarded by mu
  std::string queName;                      // guarded by mu
  bool copybuf = false;
  std::string pubtopic, prefix, suffix;
};

class SubMqttSession : public tcpsubpub::TcpSession {
 public:
  SubMqttSession(std::string sessionid, corekit::StrMap conf, std::shared_ptr<subpub::ISubPub> notify)
      : TcpSession(std::move(sessionid), std::move(conf), std::move(notify), 9) {}
  void Start() override;

 private:
  void unbindNode(const corekit::ObjectInnerRefPtr& ref) override;

  std::mutex mu;
  std::string subTopic;  // guarded by mu: the local filter once subscribed
};

std::pair<std::any, corekit::Error> CreateGnssPubMqttSession(const corekit::Args& args);
std::pair<std::any, corekit::Error> CreateSubMqttSession(const corekit::Args& args);

// The process-wide operator store and the operator a reference holds.
corekit::ConnectObjectRefStorage& OperatorStore();
std::shared_ptr<MqttOperator> OperatorOf(const corekit::ObjectInnerRefPtr& ref);
// Key texts of the sessions, values URL-form escaped.
std::string PubOperatorKey(const corekit::StrMap& conf);
std::string SubOperatorKey(const corekit::StrMap& conf);

}  // namespace mqtt
