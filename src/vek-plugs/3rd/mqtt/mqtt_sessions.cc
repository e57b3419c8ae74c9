/*
 * Turns session settings into shared operators and moves data between these and the sessions'
 * users. Each Start binds to the operator of its key and has it connect if it has not yet;
 * sessions with equal keys share one connection. A publishing session builds the topic and sends
 * directly or through a named queue, while a subscribing one registers a callback at the
 * operator's hub. Callbacks and queued blocks refer to the session weakly, so they do not keep it
 * alive. Outcomes are reported through notifyPub.
 */
#include "vek-plugs/3rd/mqtt/mqtt_sessions.h"

#include "corekit/format.h"
#include "corekit/immortal.h"
#include "corekit/url_form.h"
#include "vekbase/plugins/tcpsubpub/node_stores.h"

namespace mqtt {
namespace {

constexpr int64_t kQueueRoom = 1024;

// Values are escaped so that an & or = inside one cannot end its field: a password a&b is written
// a%26b. The operator does not read connrand; it only makes keys differ, so otherwise equal
// settings can have separate connections.
std::string baseKey(const corekit::StrMap& conf) {
  auto v = [&](const char* k) { return corekit::QueryEscape(conf.StringByName(k, "")); };
  return "addr=" + v("connstr") + "&user=" + v("user") + "&pass=" + v("pass") + "&clientid=" + v("clientid") +
         "&connrand=" + v("connrand");
}

template <class Session>
std::pair<std::any, corekit::Error> createSession(const corekit::Args& args) {
  auto [a, err] = tcpsubpub::ParseSessionArgs(args);
  if (err) return {std::any(), err};
  // The any holds an ObjectPtr and not a pointer to Session, since any_cast matches the exact
  // type.
  corekit::ObjectPtr s = std::make_shared<Session>(std::move(a.sessionid), std::move(a.conf), std::move(a.notify));
  return {std::any(s), {}};
}

}  // namespace

std::string PubOperatorKey(const corekit::StrMap& conf) { return baseKey(conf); }

std::string SubOperatorKey(const corekit::StrMap& conf) {
  // pubque is written even when empty, so a subscribing session's key never equals a publishing
  // one's and the two use separate operators.
  return baseKey(conf) + "&pubque=" + corekit::QueryEscape(conf.StringByName("pubque", ""));
}

corekit::ConnectObjectRefStorage& OperatorStore() {
  // Never destroyed: operators close on threads of their own, also at exit.
  static auto& store = corekit::Immortal<corekit::ConnectObjectRefStorage>(
      [](const std::string& key) { return std::any(corekit::ObjectPtr(std::make_shared<MqttOperator>(key))); });
  return store;
}

std::shared_ptr<MqttOperator> OperatorOf(const corekit::ObjectInnerRefPtr& ref) {
  return tcpsubpub::NodeOf<MqttOperator>(ref);
}

std::pair<std::any, corekit::Error> CreateGnssPubMqttSession(const corekit::Args& args) {
  return createSession<PubMqttSession>(args);
}

std::pair<std::any, corekit::Error> CreateSubMqttSession(const corekit::Args& args) {
  return createSession<SubMqttSession>(args);
}

void PubMqttSession::Start() {
  if (!bind(OperatorStore(), PubOperatorKey(conf))) return;
  auto opera = OperatorOf(nodeRef());
  if (!opera) return;
  opera->CheckStart();
  if (std::string name = conf.StringByName("que", ""); !name.empty()) {
    // Taken by name here and given back by the same name in Close.
    auto task = chantask::DefaultChanTaskHub().CheckGetChanTask(name, kQueueRoom).first;
    std::lock_guard g(mu);
    queName = name;
    que = std::move(task);
  }
  copybuf = conf.IntByName("copybuf", 0) == 1;
  pubtopic = conf.StringByName("pubtopic", "");
  prefix = conf.StringByName("pubtopicprefix", "");
  suffix = conf.StringByName("pubtopicsuffix", "");
  notifyPub(corekit::MakeArgs(int64_t{2}));
  // Set last: Pub reads copybuf, pubtopic, prefix and suffix without a lock, and returns 0 until
  // it sees this flag.
  started.store(true);
}

corekit::Error PubMqttSession::Close() {
  corekit::Error err = TcpSession::Close();
  if (err) return err;
  std::string name;
  {
    std::lock_guard g(mu);
    // Swapping the name out means that a repeated Close releases the queue once. The release
    // itself runs without mu.
    name.swap(queName);
    que.reset();
  }
  if (!name.empty()) chantask::DefaultChanTaskHub().ReleaseChanTask(name);
  return {};
}

// Gives 0 when nothing was sent, and -1 when a direct publish failed. With a queue, 1 means only
// that the block was handed over; its outcome follows as a (4, payload) or (21, error)
// notification.
int64_t PubMqttSession::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  if (!started.load() || closed()) return 0;
  auto fail = [&](const corekit::Error& err) { notifyPub(corekit::MakeArgs(int64_t{21}, err)); };
  if (args.empty()) {
    fail(corekit::NewError("没有要Pub的数据"));
    return 0;
  }
  // A set pubtopic replaces the caller's topic, then prefix and suffix go around it: p/ and /s
  // make p/a/s out of a. An empty topic is refused only when both of these are empty as well.
  std::string to = pubtopic.empty() ? topic : pubtopic;
  if (!prefix.empty() || !suffix.empty()) to = prefix + to + suffix;
  if (to.empty()) {
    fail(corekit::NewError("未指定推送topic"));
    return 0;
  }
  std::optional<corekit::Bytes> payload = PayloadArg(args[0]);
  if (!payload) {
    fail(corekit::NewError("参数不是[]byte类型"));
    return 0;
  }
  std::shared_ptr<chantask::ChanTask> task;
  {
    std::lock_guard g(mu);
    task = que;
  }
  if (!task) return publish(to, *payload);
  // With copybuf the queued block is built from the payload's text and has bytes of its own,
  // whatever happens to the caller's buffer before the queue gets to it.
  corekit::Bytes block = copybuf ? corekit::Bytes(payload->str()) : *payload;
  std::weak_ptr<tcpsubpub::TcpSession> weak = weak_from_this();
  // A block the queue has no room for within 1 s is dropped.
  task->PushTask([weak, to, block](const corekit::Args&) {
    auto self = std::static_pointer_cast<PubMqttSession>(weak.lock());
    if (self && !self->closed()) self->publish(to, block);
  });
  return 1;
}

int64_t PubMqttSession::publish(const std::string& topic, const corekit::Bytes& payload) {
  auto opera = OperatorOf(nodeRef());
  corekit::Error err = opera ? opera->Pub(topic, 0, false, payload) : corekit::NewError("MQTT:连接尚未创建");
  if (err) {
    notifyPub(corekit::MakeArgs(int64_t{21}, err));
    return -1;
  }
  notifyPub(corekit::MakeArgs(int64_t{4}, payload));
  return 1;
}

void SubMqttSession::Start() {
  if (!bind(OperatorStore(), SubOperatorKey(conf))) return;
  auto opera = OperatorOf(nodeRef());
  if (!opera) return;
  opera->CheckStart();
  const std::string topic = conf.StringByName("topic", "");
  if (topic.empty()) {
    notifyPub(corekit::MakeArgs(int64_t{10}, corekit::NewError("未指定订阅主题(topic)")));
    return;
  }
  // Comes before SubEx, because messages can arrive as soon as the callback is registered.
  chooseDelivery();
  // mqtttopic is what the broker is asked for, topic what the hub matches. With a/# and a/+ the
  // broker sends a/b/c as well, but the session gets only the likes of a/b.
  std::string brokerFilter = conf.StringByName("mqtttopic", "");
  if (brokerFilter.empty()) brokerFilter = topic;
  std::weak_ptr<tcpsubpub::TcpSession> weak = weak_from_this();
  corekit::Error err =
      opera->SubEx(SessionID(), brokerFilter, topic,
                   [weak](const std::string&, const std::string& from, const corekit::Args& args) {
                     // The hub also carries the operator's own events under evt, whose first
                     // argument is a number. A filter such as # matches them too, and this check
                     // keeps them from the session.
                     const auto* b = args.empty() ? nullptr : std::any_cast<corekit::Bytes>(&args[0]);
                     if (!b) return false;
                     auto self = std::static_pointer_cast<SubMqttSession>(weak.lock());
                     if (self) self->deliver(corekit::MakeArgs(int64_t{11}, from, *b));
                     return true;
                   });
  if (err) {
    notifyPub(corekit::MakeArgs(int64_t{10}, corekit::Errorf("订阅主题[%s]失败:%s", topic, err.Error())));
    return;
  }
  {
    // Kept only after SubEx succeeded, so unbindNode has nothing to undo for a refused
    // subscription.
    std::lock_guard g(mu);
    subTopic = topic;
  }
  // Before the broker connection is up SubEx succeeds by just recording the filter, so this
  // notification does not prove that the broker has accepted it.
  notifyPub(corekit::MakeArgs(int64_t{2}));
}

// The topic is swapped out under mu, so a repeated call unsubscribes once, and Unsub, which may
// wait for the operator's lock, runs without mu.
void SubMqttSession::unbindNode(const corekit::ObjectInnerRefPtr& ref) {
  std::string topic;
  {
    std::lock_guard g(mu);
    topic.swap(subTopic);
  }
  if (auto opera = OperatorOf(ref); opera && !topic.empty()) opera->Unsub(SessionID(), topic);
}

}  // namespace mqtt
