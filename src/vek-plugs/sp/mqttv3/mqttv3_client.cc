#include "vek-plugs/sp/mqttv3/mqttv3_client.h"

#include "corekit/format.h"
#include "corekit/io_errors.h"

namespace mqttv3 {
namespace {

constexpr corekit::Duration kSubWait = 2 * corekit::Second;
constexpr corekit::Duration kPubWait = 5 * corekit::Second;
constexpr corekit::Duration kQuiesce = 5000 * corekit::Millisecond;

const corekit::Error& errEOF() {
  static const corekit::Error& err = corekit::NewProcessError("EOF");
  return err;
}

bool yes(const std::string& v) {
  return v == "true" || v == "TRUE" || v == "1" || v == "YES" || v == "yes" || v == "是";
}

}  // namespace

MqttV3Client::MqttV3Client(const std::string& key) : HubClient(Rules{0, true, false, true}) {
  conf.URLFormDecode(key);
  addr = conf.StringByName("connstr", "");
  clientId = conf.StringByName("clientid", "");
  user = conf.StringByName("user", "");
  pass = conf.StringByName("pass", "");
  keepAliveSecs = static_cast<int>(conf.IntByName("keepalive", 5));
}

MqttV3Client::~MqttV3Client() { Close(); }

mqtt::PahoClientPtr MqttV3Client::client() {
  std::lock_guard g(cltMu);
  return clt;
}

corekit::Error MqttV3Client::checkConnect() {
  if (addr.empty()) return corekit::NewError("无效连接参数");
  mqtt::ClientOptions o;
  o.serverURI = addr.find("//") == std::string::npos ? "tcp://" + addr : addr;
  o.clientId = clientId;
  if (!user.empty()) {
    o.user = user;
    o.pass = pass;
  }
  o.version = 4;
  o.keepAliveSecs = keepAliveSecs;
  o.clean = true;
  o.connectTimeoutSecs = 30;
  o.minRetrySecs = 1;
  o.maxRetrySecs = 10;
  o.firstRetry = 5 * corekit::Second;
  auto [c, err] = mqtt::NewPahoClient(o);
  if (err) return err;
  const std::string uri = o.serverURI;
  c->OnConnected = [this, uri] {
    int32_t n = connectN.fetch_add(1) + 1;
    setStatus(corekit::Sprintf("连接成功, 连接次数:%d", n));
    reset4Connected();
    notify(corekit::MakeArgs(sputils::kMsgConnected, uri, std::string()));
    pushcmd({sputils::kCmdTableCheck, {}});
  };
  c->OnConnectionLost = [this](const std::string& cause) {
    notify(corekit::MakeArgs(sputils::kMsgDisconnected, std::string(), cause));
    setStatus("连接丢失:" + cause);
  };
  c->OnConnectAttempt = [this](const std::string& u) { setStatus("尝试连接:" + u); };
  c->OnMessage = [this](const mqtt::Message& m) {
    ex->Pub(m.topic, 0, corekit::MakeArgs(sputils::kMsgData, m.payload, m.topic));
  };
  {
    std::lock_guard g(cltMu);
    clt = c;
  }
  return c->Start();
}

corekit::Error MqttV3Client::CheckStart() {
  std::unique_lock g(startlk);
  if (startedflag.load() == 1) return {};
  setStatus("创建ConnectionManager, 等待与服务器建立连接");
  if (corekit::Error err = checkConnect()) notify(corekit::MakeArgs(sputils::kMsgConnectFail, err));
  startWorker();
  notify(corekit::MakeArgs(sputils::kMsgStarted));
  startedflag.store(1);
  return {};
}

corekit::Error MqttV3Client::Close() {
  mqtt::PahoClientPtr c;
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
  if (c) c->Close(kQuiesce);
  joinWorker();
  return {};
}

int64_t MqttV3Client::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  if (args.empty()) return -1;
  uint8_t qos = 1;
  bool retain = false;
  if (args.size() >= 2) {
    if (const auto* o = std::any_cast<pubArgOption>(&args.back())) {
      qos = o->qos;
      retain = o->retained;
    } else if (const auto* text = std::any_cast<std::string>(&args[1])) {
      corekit::StrMap m;
      m.URLFormDecode(*text);
      qos = m.U8ByName("qos", 1);
      retain = m.IntByName("retained", 0) == 1;
    }
  }
  corekit::Bytes payload;
  if (const auto* b = std::any_cast<corekit::Bytes>(&args[0])) {
    payload = *b;
  } else if (const auto* s = std::any_cast<std::string>(&args[0])) {
    payload = corekit::Bytes(*s);
  } else {
    return -1;
  }
  auto [n, err] = PubMqtt(topic, qos, retain, payload);
  return err ? -1 : n;
}

std::pair<int64_t, corekit::Error> MqttV3Client::PubMqtt(const std::string& topic, uint8_t qos, bool retain,
                                                         const corekit::Bytes& payload) {
  auto c = client();
  if (!c) return {-1, corekit::ErrClosedPipe};
  corekit::Error err = c->Publish(topic, payload.view(), qos, retain, std::nullopt, kPubWait);
  if (err == mqtt::ErrWaitTimeout()) return {-1, corekit::NewError("等待响应超时")};
  // A publish the client finished with an error was not delivered.
  if (err) return {-1, err};
  ex->Pub(sputils::kTopicNotifyExt, 0,
          corekit::MakeArgs(sputils::kMsgWritten, static_cast<int64_t>(payload.size()), payload, topic));
  return {1, {}};
}

std::any MqttV3Client::ConvertArgs(int64_t, const corekit::StrMap& m) {
  pubArgOption o;
  if (std::string r = m.StringByName("retained", ""); !r.empty()) o.retained = yes(r);
  if (!m.StringByName("qos", "").empty()) o.qos = m.U8ByName("qos", 0);
  return o;
}

std::string MqttV3Client::GetStatus(const corekit::Args&) {
  return corekit::Sprintf("%s,%s,ex:%s", conf.StringByName("connstr", ""), StatusText(), ex->Status());
}

corekit::Error MqttV3Client::subscribeAtBroker(std::vector<sputils::suboption>& lst) {
  auto c = client();
  if (!c) return errEOF();
  for (const sputils::suboption& e : lst) {
    corekit::Error err = c->Subscribe({{e.topic, e.qos}}, kSubWait);
    if (err == mqtt::ErrWaitTimeout()) return corekit::Errorf("[%s]等待订阅响应超时", e.topic);
    // A refused filter is a failure too: it stays pending.
    if (err) return err;
  }
  return {};
}

corekit::Error MqttV3Client::unsubscribeAtBroker(const std::vector<std::string>& topics) {
  auto c = client();
  if (!c) return errEOF();
  corekit::Error err = c->Unsubscribe(topics, kSubWait);
  if (err == mqtt::ErrWaitTimeout()) return corekit::NewError("等待取消订阅响应超时");
  return err;
}

}  // namespace mqttv3
