/*
 * Runs a node's connection from set-up to shutdown: builds a Paho client from the settings, wires
 * its callbacks, starts it and takes it down again. startNode and Close take turns on startlk,
 * while client() needs only cltMu, so fetching the client never waits for a whole set-up. Received
 * messages pass through the delivery lane to the hub; connection events go out as notifications
 * and worker commands. Failures are tallied apart from the status text, and GetStatus joins the
 * two.
 */
#include "vek-plugs/3rd/mqtt/mqtt_node.h"

#include "corekit/format.h"
#include "vek-plugs/3rd/mqtt/delivery.h"

namespace mqtt {
namespace {

constexpr corekit::Duration kQuiesce = 5 * corekit::Second;

// How the log names a node: by its broker.
std::string nameOf(const std::string& key) {
  corekit::StrMap conf;
  conf.URLFormDecode(key);
  return "mqtt " + conf.StringByName("connstr", "");
}

}  // namespace

// The tallies and the lane need the broker's name during member initialisation, before the body
// fills conf, so nameOf decodes the key by itself.
MqttNode::MqttNode(const std::string& key, uint8_t subQos)
    : HubClient(Rules{subQos, true, false, true}),
      connFails("mqtt", nameOf(key)),
      losses("mqtt", nameOf(key)),
      tooLarge("mqtt", nameOf(key)),
      lane(nameOf(key)) {
  conf.URLFormDecode(key);
  addr = conf.StringByName("connstr", "");
  clientId = conf.StringByName("clientid", "");
  user = conf.StringByName("user", "");
  pass = conf.StringByName("pass", "");
}

MqttNode::~MqttNode() = default;

PahoClientPtr MqttNode::client() {
  std::lock_guard g(cltMu);
  return clt;
}

ClientOptions MqttNode::baseOptions(const std::string& scheme) const {
  ClientOptions o;
  o.serverURI = BrokerURI(addr, scheme);
  o.clientId = clientId;
  if (const int64_t most = conf.IntByName("maxmsgbytes", 0); most > 0) o.maxMessageBytes = most;
  // A password without a user is left out.
  if (!user.empty()) {
    o.user = user;
    o.pass = pass;
  }
  return o;
}

corekit::Error MqttNode::checkConnect() {
  auto [o, bad] = clientOptions();
  if (bad) return bad;
  auto [c, err] = NewPahoClient(o);
  if (err) return err;
  const std::string uri = o.serverURI;
  c->OnConnected = [this, uri] {
    int32_t n = connectN.fetch_add(1) + 1;
    setStatus(corekit::Sprintf("连接成功, 连接次数:%d", n));
    reset4Connected();
    notify(corekit::MakeArgs(sputils::kMsgConnected, uri, std::string()));
    pushcmd({sputils::kCmdTableCheck, {}});
  };
  // Captures copies of the hub pointer and the lane instead of this, so a delivery touches no
  // member of the node.
  c->OnMessage = [hub = ex, lane = lane](const Message& m) mutable {
    lane.PushPub(hub, m.topic, corekit::MakeArgs(sputils::kMsgData, m.payload, m.topic));
  };
  // Attempts go on by themselves; a failing one would show only as an
  // attempt otherwise.
  c->OnConnectFailure = [this](const std::string& err) { connFails.Note(err, "连接失败:" + err); };
  c->OnTooLarge = [this, most = o.maxMessageBytes](const std::string& topic, int64_t size) {
    tooLarge.Note("toolarge", corekit::Sprintf("消息过大,已丢弃:%s,%d字节,上限%d字节", topic, size, most));
  };
  // onClient has to come before the wrapper below, which takes over the loss callback set there
  // and calls it after counting. In the other order the node's callback would replace the wrapper
  // and losses would go uncounted.
  onClient(*c);
  // Every loss is counted and logged, whatever the protocol's own handling.
  c->OnConnectionLost = [this, own = std::move(c->OnConnectionLost)](const std::string& cause) {
    losses.Note(cause, "连接中断:" + cause);
    if (own) own(cause);
  };
  {
    // Stored before Start, so a callback that fires during Start already finds the client through
    // client().
    std::lock_guard g(cltMu);
    clt = c;
  }
  return c->Start();
}

corekit::Error MqttNode::startNode(bool setupStatus) {
  std::unique_lock g(startlk);
  // Checked under startlk, so two callers at once set up one client. The later caller gets an
  // empty error, even when the first one's set-up failed.
  if (startedflag.load() == 1) return {};
  setStatus("创建ConnectionManager, 等待与服务器建立连接");
  corekit::Error err = checkConnect();
  if (err) {
    if (setupStatus) setStatus("创建连接异常:" + err.Error());
    // Kept apart from the status text, which later steps overwrite.
    connFails.Note(err.Error(), "创建连接异常:" + err.Error());
    notify(corekit::MakeArgs(sputils::kMsgConnectFail, err));
  }
  startWorker();
  notify(corekit::MakeArgs(sputils::kMsgStarted));
  startedflag.store(1);
  return err;
}

// The flag, the client and the stop request change together under startlk; the slow parts, closing
// the client and joining the worker, run after it is released. A second Close finds the flag at 0
// and returns without waiting for the first. A failed client Close goes to closeFailed only, and
// the result stays empty.
corekit::Error MqttNode::Close() {
  PahoClientPtr c;
  {
    std::unique_lock g(startlk);
    if (startedflag.load() == 0) return {};
    startedflag.store(0);
    {
      std::lock_guard cg(cltMu);
      c.swap(clt);
    }
    stopWorker();
  }
  if (c) {
    if (corekit::Error err = c->Close(kQuiesce)) closeFailed(err);
  }
  joinWorker();
  return {};
}

std::string MqttNode::GetStatus(const corekit::Args&) {
  std::string failed;
  if (int64_t n = connFails.Count(); n > 0) failed = corekit::Sprintf(", connfail:%d(%s)", n, connFails.Last());
  if (int64_t n = losses.Count(); n > 0) failed += corekit::Sprintf(", lost:%d(%s)", n, losses.Last());
  if (int64_t n = tooLarge.Count(); n > 0) failed += corekit::Sprintf(", toolarge:%d(%s)", n, tooLarge.Last());
  {
    std::lock_guard g(failMu);
    if (pubFails > 0) failed += corekit::Sprintf(", pubfail:%d(%s)", pubFails, lastPubErr);
  }
  return corekit::Sprintf("%s,%s,ex:%s%s%s", conf.StringByName("connstr", ""), StatusText(), ex->Status(), failed,
                          lane.DroppedText());
}

// Count and text change under one lock, so GetStatus shows a count together with the error that
// belongs to it.
std::pair<int64_t, corekit::Error> MqttNode::pubFailed(corekit::Error err) {
  std::lock_guard g(failMu);
  pubFails++;
  lastPubErr = err.Error();
  return {-1, err};
}

std::pair<int64_t, corekit::Error> MqttNode::published(const std::string& topic, const corekit::Bytes& payload) {
  ex->Pub(sputils::kTopicNotifyExt, 0,
          corekit::MakeArgs(sputils::kMsgWritten, static_cast<int64_t>(payload.size()), payload, topic));
  return {1, {}};
}

}  // namespace mqtt
