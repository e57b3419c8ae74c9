#include "vek-plugs/3rd/mqtt/paho_client.h"

#include <MQTTAsync.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/io_errors.h"

namespace mqtt {

struct PahoClient::Pending {
  PahoClient* owner = nullptr;
  int subCount = 0;  // filters of a SUBSCRIBE; the answer's layout depends on it
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;     // guarded by mu
  corekit::Error err;    // guarded by mu
};

namespace {

corekit::Error codeError(const char* what, int code, const char* message) {
  const char* text = message ? message : MQTTAsync_strerror(code);
  return corekit::Errorf("%s: %s", what, text ? text : "unknown error");
}

bool refused(int code) { return code >= 0x80; }

// A PUBLISH beyond its payload: the fixed header, the topic (at most
// 65,535 bytes), packet id and properties.
constexpr int64_t kPacketOverhead = 70 << 10;

corekit::Error refusedSub();

void onOk(void* ctx, MQTTAsync_successData* r) {
  auto* p = static_cast<PahoClient::Pending*>(ctx);
  corekit::Error err;
  // A 3.1.1 SUBACK grants 0x80 for a refused filter.
  if (r && p->subCount == 1 && r->alt.qos == MQTT_BAD_SUBSCRIBE) err = refusedSub();
  for (int i = 0; !err && r && p->subCount > 1 && r->alt.qosList && i < p->subCount; i++) {
    if (r->alt.qosList[i] == MQTT_BAD_SUBSCRIBE) err = refusedSub();
  }
  p->owner->finish(p, err);
}

corekit::Error refusedSub() { return corekit::NewError("subscribe: refused by the broker"); }

void onFail(void* ctx, MQTTAsync_failureData* r) {
  auto* p = static_cast<PahoClient::Pending*>(ctx);
  if (r && r->code == MQTT_BAD_SUBSCRIBE) return p->owner->finish(p, refusedSub());
  p->owner->finish(p, codeError("mqtt", r ? r->code : MQTTASYNC_FAILURE, r ? r->message : nullptr));
}

void onOk5(void* ctx, MQTTAsync_successData5* r) {
  auto* p = static_cast<PahoClient::Pending*>(ctx);
  corekit::Error err;
  if (r) {
    if (refused(r->reasonCode)) err = corekit::Errorf("reason code: %d", static_cast<int>(r->reasonCode));
    for (int i = 0; !err && p->subCount > 1 && r->alt.sub.reasonCodes && i < r->alt.sub.reasonCodeCount; i++) {
      if (refused(r->alt.sub.reasonCodes[i])) {
        err = corekit::Errorf("reason code: %d", static_cast<int>(r->alt.sub.reasonCodes[i]));
      }
    }
  }
  p->owner->finish(p, err);
}

void onFail5(void* ctx, MQTTAsync_failureData5* r) {
  auto* p = static_cast<PahoClient::Pending*>(ctx);
  corekit::Error err;
  if (r && r->message) {
    err = codeError("mqtt", r->code, r->message);
  } else if (r && refused(r->reasonCode)) {
    err = corekit::Errorf("reason code: %d", static_cast<int>(r->reasonCode));
  } else {
    err = codeError("mqtt", r ? r->code : MQTTASYNC_FAILURE, nullptr);
  }
  p->owner->finish(p, err);
}

void onConnectFail(void* ctx, MQTTAsync_failureData* r) {
  std::string text = codeError("connect", r ? r->code : MQTTASYNC_FAILURE, r ? r->message : nullptr).Error();
  // A broker's refusal comes as its CONNACK return code (1 to 5), which
  // the library's text leaves out.
  if (r && r->code > 0) text += corekit::Sprintf(": %d", r->code);
  static_cast<PahoClient*>(ctx)->connectFailed(text);
}

void onConnectFail5(void* ctx, MQTTAsync_failureData5* r) {
  std::string text = r && r->message ? r->message : "";
  if (text.empty() && r && refused(r->reasonCode)) text = corekit::Sprintf("reason code: %d", static_cast<int>(r->reasonCode));
  if (text.empty()) text = codeError("connect", r ? r->code : MQTTASYNC_FAILURE, nullptr).Error();
  static_cast<PahoClient*>(ctx)->connectFailed(text);
}

void onConnected(void* ctx, char*) { static_cast<PahoClient*>(ctx)->connected(); }

void onLost(void* ctx, char* cause) {
  auto* c = static_cast<PahoClient*>(ctx);
  if (c->OnConnectionLost) c->OnConnectionLost(cause && *cause ? cause : "connection lost");
}

int onUpdate(void* ctx, MQTTAsync_connectData*) {
  auto* c = static_cast<PahoClient*>(ctx);
  if (c->OnConnectAttempt) c->OnConnectAttempt(c->opts.serverURI);
  return 0;
}

void onDisconnected(void* ctx, MQTTProperties* props, enum MQTTReasonCodes code) {
  auto* c = static_cast<PahoClient*>(ctx);
  if (!c->OnServerDisconnect) return;
  bool hasProps = props && props->count > 0;
  std::string reason;
  if (hasProps) {
    if (MQTTProperty* p = MQTTProperties_getProperty(props, MQTTPROPERTY_CODE_REASON_STRING)) {
      reason.assign(p->value.data.data, static_cast<size_t>(p->value.data.len));
    }
  }
  c->OnServerDisconnect(static_cast<int>(code), hasProps, reason);
}

int onArrived(void* ctx, char* topic, int topicLen, MQTTAsync_message* m) {
  auto* c = static_cast<PahoClient*>(ctx);
  Message msg;
  msg.topic = topicLen > 0 ? std::string(topic, static_cast<size_t>(topicLen)) : std::string(topic);
  if (m->payloadlen > c->opts.maxMessageBytes) {
    // Freed before any copy is made of it.
    const int64_t size = m->payloadlen;
    MQTTAsync_freeMessage(&m);
    MQTTAsync_free(topic);
    if (c->OnTooLarge) corekit::DeferCatchPanic([&] { c->OnTooLarge(msg.topic, size); });
    return 1;
  }
  msg.payload = corekit::Bytes(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen));
  msg.qos = m->qos;
  msg.retained = m->retained != 0;
  if (MQTTProperties_hasProperty(&m->properties, MQTTPROPERTY_CODE_MESSAGE_EXPIRY_INTERVAL)) {
    msg.expiry = static_cast<uint32_t>(
        MQTTProperties_getNumericValue(&m->properties, MQTTPROPERTY_CODE_MESSAGE_EXPIRY_INTERVAL));
  }
  MQTTAsync_freeMessage(&m);
  MQTTAsync_free(topic);
  // A failing receiver must not stop the library's delivery.
  if (c->OnMessage) corekit::DeferCatchPanic([&] { c->OnMessage(msg); });
  return 1;
}

void setCallbacks(MQTTAsync_responseOptions& ro, PahoClient::Pending* p, int version) {
  ro.context = p;
  if (version == 5) {
    ro.onSuccess5 = onOk5;
    ro.onFailure5 = onFail5;
  } else {
    ro.onSuccess = onOk;
    ro.onFailure = onFail;
  }
}

}  // namespace

std::optional<corekit::Bytes> PayloadArg(const std::any& v) {
  if (const auto* b = std::any_cast<corekit::Bytes>(&v)) return *b;
  if (const auto* s = std::any_cast<std::string>(&v)) return corekit::Bytes(*s);
  return std::nullopt;
}

std::string BrokerURI(const std::string& addr, const std::string& scheme) {
  return addr.find("//") == std::string::npos ? scheme + addr : addr;
}

const corekit::Error& ErrWaitTimeout() {
  static const corekit::Error& err = corekit::NewProcessError("mqtt: no answer in time");
  return err;
}

std::pair<PahoClientPtr, corekit::Error> NewPahoClient(ClientOptions opts) {
  PahoClientPtr c(new PahoClient(std::move(opts)));
  MQTTAsync_createOptions co = MQTTAsync_createOptions_initializer;
  co.MQTTVersion = c->opts.version == 5 ? MQTTVERSION_5 : MQTTVERSION_3_1_1;
  MQTTAsync h = nullptr;
  int rc = MQTTAsync_createWithOptions(&h, c->opts.serverURI.c_str(), c->opts.clientId.c_str(),
                                       MQTTCLIENT_PERSISTENCE_NONE, nullptr, &co);
  if (rc != MQTTASYNC_SUCCESS) return {nullptr, codeError("mqtt client", rc, nullptr)};
  MQTTAsync_setCallbacks(h, c.get(), onLost, onArrived, nullptr);
  MQTTAsync_setConnected(h, c.get(), onConnected);
  MQTTAsync_setUpdateConnectOptions(h, c.get(), onUpdate);
  if (c->opts.version == 5) MQTTAsync_setDisconnected(h, c.get(), onDisconnected);
  c->handle = h;
  return {c, {}};
}

PahoClient::~PahoClient() { Close(0); }

corekit::Error PahoClient::Start() {
  {
    std::lock_guard g(mu);
    if (closed || retrier.joinable()) return {};
    retrier = std::thread([this] { retryLoop(); });
  }
  connect();
  return {};
}

void PahoClient::connect() {
  MQTTAsync_connectOptions co = MQTTAsync_connectOptions_initializer;
  if (opts.version == 5) {
    MQTTAsync_connectOptions co5 = MQTTAsync_connectOptions_initializer5;
    co = co5;
    co.cleanstart = opts.clean ? 1 : 0;
    co.onFailure5 = onConnectFail5;
  } else {
    co.MQTTVersion = MQTTVERSION_3_1_1;
    co.cleansession = opts.clean ? 1 : 0;
    co.onFailure = onConnectFail;
  }
  co.context = this;
  co.keepAliveInterval = opts.keepAliveSecs;
  co.connectTimeout = opts.connectTimeoutSecs;
  co.automaticReconnect = 1;
  co.minRetryInterval = opts.minRetrySecs;
  co.maxRetryInterval = opts.maxRetrySecs;
  if (!opts.user.empty()) {
    co.username = opts.user.c_str();
    co.password = opts.pass.c_str();
  }
  // The library keeps a copy for its reconnections.
  MQTTProperties props = MQTTProperties_initializer;
  if (opts.version == 5) {
    MQTTProperty most;
    most.identifier = MQTTPROPERTY_CODE_MAXIMUM_PACKET_SIZE;
    const int64_t packet = std::min<int64_t>(opts.maxMessageBytes + kPacketOverhead, UINT32_MAX);
    most.value.integer4 = static_cast<unsigned int>(packet);
    MQTTProperties_add(&props, &most);
    co.connectProperties = &props;
  }
  announceAttempt();
  int rc = MQTTASYNC_SUCCESS;
  bool gone = false;
  {
    std::shared_lock g(hmu);
    gone = !handle;
    if (handle) rc = MQTTAsync_connect(handle, &co);
  }
  MQTTProperties_free(&props);
  if (gone) return;
  connectRequests.fetch_add(1);
  if (rc != MQTTASYNC_SUCCESS) connectFailed(codeError("connect", rc, nullptr).Error());
}

void PahoClient::announceAttempt() {
  // A retry can come after the library reconnected by itself; its connect
  // still goes out, but announcing it would leave the owner believing the
  // live connection is still being attempted.
  uint64_t seen;
  {
    std::lock_guard g(mu);
    seen = connects;
  }
  bool up = IsConnected();
  std::lock_guard g(mu);
  if (!up && connects == seen && OnConnectAttempt) OnConnectAttempt(opts.serverURI);
}

void PahoClient::connected() {
  {
    std::lock_guard g(mu);
    connects++;
  }
  if (OnConnected) OnConnected();
}

void PahoClient::connectFailed(const std::string& err) {
  if (OnConnectFailure) OnConnectFailure(err);
  std::lock_guard g(mu);
  retryDue = true;
  retryCv.notify_all();
}

void PahoClient::retryLoop() {
  std::unique_lock g(mu);
  for (;;) {
    retryCv.wait(g, [&] { return closed || retryDue; });
    if (closed) return;
    // The first connection is retried until it succeeds; later losses are
    // the library's own reconnection.
    if (retryCv.wait_for(g, std::chrono::nanoseconds(opts.firstRetry), [&] { return closed; })) return;
    retryDue = false;
    g.unlock();
    connect();
    g.lock();
  }
}

bool PahoClient::IsConnected() {
  std::shared_lock g(hmu);
  return handle && MQTTAsync_isConnected(handle);
}

std::shared_ptr<PahoClient::Pending> PahoClient::newPending() {
  auto p = std::make_shared<Pending>();
  p->owner = this;
  std::lock_guard g(mu);
  pending.emplace(p.get(), p);
  return p;
}

void PahoClient::dropPending(Pending* p) {
  std::lock_guard g(mu);
  pending.erase(p);
}

void PahoClient::finish(Pending* p, const corekit::Error& err) {
  std::shared_ptr<Pending> held;
  {
    std::lock_guard g(mu);
    auto it = pending.find(p);
    if (it == pending.end()) return;
    held = std::move(it->second);
    pending.erase(it);
  }
  std::lock_guard g(held->mu);
  held->done = true;
  held->err = err;
  held->cv.notify_all();
}

corekit::Error PahoClient::await(const std::shared_ptr<Pending>& p, corekit::Duration wait) {
  std::unique_lock g(p->mu);
  if (!p->cv.wait_for(g, std::chrono::nanoseconds(wait), [&] { return p->done; })) return ErrWaitTimeout();
  return p->err;
}

corekit::Error PahoClient::Subscribe(const std::vector<std::pair<std::string, int>>& filters, corekit::Duration wait) {
  if (filters.empty()) return {};
  std::vector<char*> topics;
  std::vector<int> qos;
  for (const auto& [t, q] : filters) {
    topics.push_back(const_cast<char*>(t.c_str()));
    qos.push_back(q);
  }
  auto p = newPending();
  p->subCount = static_cast<int>(filters.size());
  MQTTAsync_responseOptions ro = MQTTAsync_responseOptions_initializer;
  setCallbacks(ro, p.get(), opts.version);
  int rc;
  {
    std::shared_lock g(hmu);
    rc = handle ? MQTTAsync_subscribeMany(handle, static_cast<int>(topics.size()), topics.data(), qos.data(), &ro)
                : MQTTASYNC_DISCONNECTED;
  }
  if (rc != MQTTASYNC_SUCCESS) {
    dropPending(p.get());
    return codeError("subscribe", rc, nullptr);
  }
  return await(p, wait);
}

corekit::Error PahoClient::Unsubscribe(const std::vector<std::string>& topics, corekit::Duration wait) {
  if (topics.empty()) return {};
  std::vector<char*> names;
  for (const std::string& t : topics) names.push_back(const_cast<char*>(t.c_str()));
  auto p = newPending();
  MQTTAsync_responseOptions ro = MQTTAsync_responseOptions_initializer;
  setCallbacks(ro, p.get(), opts.version);
  int rc;
  {
    std::shared_lock g(hmu);
    rc = handle ? MQTTAsync_unsubscribeMany(handle, static_cast<int>(names.size()), names.data(), &ro)
                : MQTTASYNC_DISCONNECTED;
  }
  if (rc != MQTTASYNC_SUCCESS) {
    dropPending(p.get());
    return codeError("unsubscribe", rc, nullptr);
  }
  if (wait <= 0) return {};
  return await(p, wait);
}

corekit::Error PahoClient::Publish(const std::string& topic, std::string_view payload, int qos, bool retain,
                                   std::optional<uint32_t> expiry, corekit::Duration wait) {
  MQTTAsync_message m = MQTTAsync_message_initializer;
  m.payload = const_cast<char*>(payload.data());
  m.payloadlen = static_cast<int>(payload.size());
  m.qos = qos;
  m.retained = retain ? 1 : 0;
  MQTTProperties props = MQTTProperties_initializer;
  if (opts.version == 5 && expiry) {
    MQTTProperty prop;
    prop.identifier = MQTTPROPERTY_CODE_MESSAGE_EXPIRY_INTERVAL;
    prop.value.integer4 = *expiry;
    MQTTProperties_add(&props, &prop);
    m.properties = props;
  }
  auto p = newPending();
  MQTTAsync_responseOptions ro = MQTTAsync_responseOptions_initializer;
  setCallbacks(ro, p.get(), opts.version);
  int rc;
  {
    std::shared_lock g(hmu);
    rc = handle ? MQTTAsync_sendMessage(handle, topic.c_str(), &m, &ro) : MQTTASYNC_DISCONNECTED;
  }
  MQTTProperties_free(&props);
  if (rc != MQTTASYNC_SUCCESS) {
    dropPending(p.get());
    return codeError("publish", rc, nullptr);
  }
  return await(p, wait);
}

corekit::Error PahoClient::Close(corekit::Duration quiesce) {
  std::thread t;
  MQTTAsync h = nullptr;
  corekit::Error err;
  {
    std::lock_guard g(mu);
    if (closed) return {};
    closed = true;
    retryCv.notify_all();
    t.swap(retrier);
  }
  if (t.joinable()) t.join();
  if (IsConnected()) {
    auto p = newPending();
    MQTTAsync_disconnectOptions d = MQTTAsync_disconnectOptions_initializer;
    if (opts.version == 5) {
      MQTTAsync_disconnectOptions d5 = MQTTAsync_disconnectOptions_initializer5;
      d = d5;
      d.onSuccess5 = onOk5;
      d.onFailure5 = onFail5;
    } else {
      d.onSuccess = onOk;
      d.onFailure = onFail;
    }
    d.context = p.get();
    d.timeout = static_cast<int>(quiesce / corekit::Millisecond);
    int rc;
    {
      std::shared_lock g(hmu);
      rc = handle ? MQTTAsync_disconnect(handle, &d) : MQTTASYNC_DISCONNECTED;
    }
    err = rc == MQTTASYNC_SUCCESS ? await(p, quiesce + corekit::Second) : codeError("disconnect", rc, nullptr);
  }
  {
    std::unique_lock g(hmu);
    h = handle;
    handle = nullptr;
  }
  // After destroy no callback runs; requests still waiting fail here.
  if (h) MQTTAsync_destroy(&h);
  std::unordered_map<Pending*, std::shared_ptr<Pending>> left;
  {
    std::lock_guard g(mu);
    left.swap(pending);
  }
  for (auto& [raw, p] : left) {
    std::lock_guard g(p->mu);
    p->done = true;
    p->err = corekit::ErrClosedPipe;
    p->cv.notify_all();
  }
  return err;
}

}  // namespace mqtt
