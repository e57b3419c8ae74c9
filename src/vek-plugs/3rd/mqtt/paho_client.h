// PahoClient: one MQTT 3.1.1 or MQTT 5 client over the Eclipse Paho
// asynchronous C library, reconnecting by itself after a lost connection
// and retrying a failed first connection every FirstRetry. Requests wait a
// bounded time for the broker's answer; an answer that reports a failure
// is an error like no answer at all.
//
// Callbacks run on the library's threads (received messages one at a
// time, in arrival order) and must not call Close. Set them before Start.
// Thread-safe otherwise; hold it in a shared_ptr (NewPahoClient).
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/time.h"

namespace mqtt {

inline constexpr int64_t kDefaultMaxMessageBytes = int64_t{16} << 20;

struct ClientOptions {
  std::string serverURI;  // "tcp://host:port", "mqtt://...", "ws://..."
  std::string clientId;
  std::string user;  // empty: neither user nor password is sent
  std::string pass;
  int version = 4;  // 4: MQTT 3.1.1, 5: MQTT 5
  int keepAliveSecs = 30;
  bool clean = true;  // clean session (3.1.1) or clean start (5)
  int connectTimeoutSecs = 30;
  int minRetrySecs = 1;  // reconnect back-off after a lost connection
  int maxRetrySecs = 10;
  corekit::Duration firstRetry = 5 * corekit::Second;
  // A received message whose payload is larger is dropped on arrival; an
  // MQTT 5 broker is told not to send it at all.
  int64_t maxMessageBytes = kDefaultMaxMessageBytes;
};

struct Message {
  std::string topic;
  corekit::Bytes payload;
  int qos = 0;
  bool retained = false;
  std::optional<uint32_t> expiry;  // MQTT 5 message expiry interval
};

// The error of a request the broker did not answer in time.
const corekit::Error& ErrWaitTimeout();

class PahoClient {
 public:
  ~PahoClient();
  PahoClient(const PahoClient&) = delete;
  PahoClient& operator=(const PahoClient&) = delete;

  // Every connection, the first and each reconnection.
  std::function<void()> OnConnected;
  std::function<void(const std::string& cause)> OnConnectionLost;
  // Before each connection attempt, with the broker address.
  std::function<void(const std::string& uri)> OnConnectAttempt;
  // A connection attempt failed (it is retried).
  std::function<void(const std::string& err)> OnConnectFailure;
  std::function<void(const Message& m)> OnMessage;
  // A message over maxMessageBytes was dropped (its topic and size).
  std::function<void(const std::string& topic, int64_t size)> OnTooLarge;
  // MQTT 5: the broker sent DISCONNECT (reason code, whether the packet had
  // properties, its reason string).
  std::function<void(int code, bool hasProps, const std::string& reason)> OnServerDisconnect;

  // Starts connecting without waiting; once.
  corekit::Error Start();
  bool IsConnected();
  // One SUBSCRIBE for all filters (filter, QoS).
  corekit::Error Subscribe(const std::vector<std::pair<std::string, int>>& filters, corekit::Duration wait);
  // One UNSUBSCRIBE; wait 0 returns once the request is queued.
  corekit::Error Unsubscribe(const std::vector<std::string>& topics, corekit::Duration wait);
  // expiry: sent as the MQTT 5 message expiry property.
  corekit::Error Publish(const std::string& topic, std::string_view payload, int qos, bool retain,
                         std::optional<uint32_t> expiry, corekit::Duration wait);
  // Disconnects allowing quiesce for work in progress and frees the client;
  // no callback runs afterwards. Later requests fail. Idempotent.
  corekit::Error Close(corekit::Duration quiesce);

  const ClientOptions& Options() const { return opts; }
  // The connects asked of the library: the first and each retry.
  int64_t ConnectRequests() const { return connectRequests.load(); }

  struct Pending;

 private:
  friend std::pair<std::shared_ptr<PahoClient>, corekit::Error> NewPahoClient(ClientOptions opts);
  explicit PahoClient(ClientOptions opts) : opts(std::move(opts)) {}

  // A request's completion record, registered until its callback or Close.
  std::shared_ptr<Pending> newPending();
  corekit::Error await(const std::shared_ptr<Pending>& p, corekit::Duration wait);
  void dropPending(Pending* p);
  void connect();
  // Tells OnConnectAttempt unless the library is connected already.
  void announceAttempt();
  void retryLoop();

 public:  // reached from the library's C callbacks
  void connected();
  void connectFailed(const std::string& err);
  void finish(Pending* p, const corekit::Error& err);
  const ClientOptions opts;

 private:
  // The library's calls run under hmu shared and never under mu, which
  // its callbacks take.
  std::shared_mutex hmu;
  void* handle = nullptr;  // guarded by hmu; MQTTAsync
  std::mutex mu;
  bool closed = false;     // guarded by mu
  bool retryDue = false;   // guarded by mu
  uint64_t connects = 0;   // guarded by mu; connected callbacks so far
  std::atomic<int64_t> connectRequests{0};
  std::unordered_map<Pending*, std::shared_ptr<Pending>> pending;  // guarded by mu
  std::condition_variable retryCv;
  std::thread retrier;
};

using PahoClientPtr = std::shared_ptr<PahoClient>;

// A client for the options (the server address checked), not connecting.
std::pair<PahoClientPtr, corekit::Error> NewPahoClient(ClientOptions opts);

// The payload argument of a Pub: bytes as they are, text as its bytes;
// none for another kind.
std::optional<corekit::Bytes> PayloadArg(const std::any& v);

// The broker address with scheme put in front when it has no "//".
std::string BrokerURI(const std::string& addr, const std::string& scheme);

}  // namespace mqtt
