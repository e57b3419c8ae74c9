#include "vek-plugs/sp/ntrip/client_node.h"

#include <chrono>
#include <cstdlib>

#include "corekit/bytes.h"
#include "corekit/conn_string.h"
#include "corekit/duration.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/gis/nmea.h"
#include "vek-plugs/sp/ntrip/periodic_job.h"

namespace ntrip {
namespace {

using sputils::kTopicData;
using sputils::kTopicExchange;
using sputils::kTopicNotify;
using sputils::kTopicNotifyExt;

std::atomic<int32_t> aliveNodes{0};
std::atomic<int64_t> nodeSeq{0};

int64_t steadyNs() { return corekit::SteadyNanos(); }

// "lat,lng,height" into the sample sentence; missing or unreadable parts 0.
std::string ggaOfBLH(const std::string& blh) {
  double v[3] = {0, 0, 0};
  size_t at = 0;
  for (int i = 0; i < 3 && at <= blh.size(); i++) {
    const size_t comma = std::min(blh.find(',', at), blh.size());
    const std::string part = blh.substr(at, comma - at);
    char* end = nullptr;
    const double d = std::strtod(part.c_str(), &end);
    if (end != part.c_str()) v[i] = d;
    at = comma + 1;
  }
  gis::NMEA gga;
  gga.InitNMEA0183();
  gga.SetLat(v[0]);
  gga.SetLng(v[1]);
  gga.SetHeight(v[2]);
  return gga.Encode();
}

std::string withLineEnd(const std::string& text) {
  return text.ends_with("\r\n") ? text : text + "\r\n";
}

}  // namespace

int32_t NtripClientNodeCount() { return aliveNodes.load(); }

std::string MaskConnPassword(const std::string& connstr) {
  // The same parts as corekit::ConnString: credentials end at the last
  // "@" before the first "/" after the scheme.
  const size_t scheme = connstr.find("://");
  const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  const std::string_view head = std::string_view(connstr).substr(0, connstr.find('/', from));
  const size_t at = head.rfind('@');
  if (at == std::string_view::npos || at < from) return connstr;
  const size_t colon = head.find(':', from);
  if (colon == std::string_view::npos || colon > at) return connstr;
  return connstr.substr(0, colon + 1) + "***" + connstr.substr(at);
}

NtripClientNode::NtripClientNode(corekit::StrMap settings) : confMap(std::move(settings)) { aliveNodes.fetch_add(1); }

NtripClientNode::~NtripClientNode() {
  if (conn) conn->StopAndWait();
  aliveNodes.fetch_sub(1);
}

void NtripClientNode::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  ex.Sub(id, topic, std::move(fn));
}

bool NtripClientNode::Unsub(const std::string& id, const std::string& topic) { return ex.Unsub(id, topic); }

void NtripClientNode::setStatus(const std::string& line) {
  std::lock_guard g(textMu);
  statusText = corekit::Sprintf("[%s]%s", corekit::NowString(), line);
}

corekit::Error NtripClientNode::CheckStart() {
  std::unique_lock g(lk);
  if (startedflag.load() == 1) return {};
  taskId = corekit::Sprintf("NtripClientNode-%d", nodeSeq.fetch_add(1) + 1);
  auto c = NewNtripClient();
  c->ConfigSleepRecvDuration(confMap.IntByName("sleeprecvms", -1) * corekit::Millisecond);
  postNmea.clear();
  corekit::ConnString cs;
  if (const std::string text = confMap.StringByName("connstr", ""); !text.empty()) {
    c->ConfigConnectString(text);
    cs = corekit::ParseConnString(text);
    if (const size_t slash = cs.Rest.find('/'); slash != std::string::npos) {
      postNmea = cs.Rest.substr(slash + 1, cs.Rest.find('/', slash + 1) - slash - 1);
    }
  }
  const std::string u = confMap.StringByName("user", ""), p = confMap.StringByName("pass", "");
  if (!u.empty() || !p.empty()) c->ConfigUserPass(u.empty() ? cs.User : u, p.empty() ? cs.Password : p);
  if (const std::string mp = confMap.StringByName("mp", ""); !mp.empty()) c->ConfigRequestService(mp);
  if (const std::string blh = confMap.StringByName("blh", ""); !blh.empty()) postNmea = ggaOfBLH(blh);
  if (const std::string nmea = confMap.StringByName("nmea", ""); !nmea.empty()) postNmea = nmea;
  fixedData = confMap.StringByName("data", "");
  c->ConfigDialAddr(confMap.StringByName("proxydial", ""));
  corekit::Duration minInterval = corekit::ParseDurationEx(confMap.StringByName("reconnectMinInterval", "5s"), 0);
  c->ConfigReconnectMinInterval(minInterval <= 0 ? 5 * corekit::Second : minInterval);
  const int64_t checkSecs = confMap.IntByName("checkrecvtimeout", 300);
  recvtimout = checkSecs > 0 ? checkSecs * corekit::Second : 0;
  blockinterval = corekit::ParseDurationEx(confMap.StringByName("blockinterval", "0"), 0);

  std::weak_ptr<NtripClientNode> weak = weak_from_this();
  auto job = [weak](void (NtripClientNode::*fn)()) {
    return [weak, fn] {
      if (auto self = weak.lock()) ((*self).*fn)();
    };
  };
  if (const int64_t secs = confMap.IntByName("interval", 0); secs > 0) {
    AddPeriodicJob(taskId, secs * corekit::Second, taskId, job(&NtripClientNode::positionSend));
  }
  if (recvtimout > 0) AddPeriodicJob(taskId + "-check", recvtimout, taskId, job(&NtripClientNode::checkRecvTimeout));
  const corekit::Duration dis = corekit::ParseDurationEx(confMap.StringByName("disconnectinterval", "0"), 0);
  if (dis > 0) AddPeriodicJob(taskId + "-dis", dis, taskId, job(&NtripClientNode::forcedReconnect));

  installHooks(*c);
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgStarted, "checkstart"));
  c->CheckStart();
  conn = c;
  startedflag.store(1);
  return {};
}

void NtripClientNode::installHooks(NtripClient& c) {
  // The node outlives its client's thread: Close and the destructor stop
  // it first.
  std::weak_ptr<NtripClientNode> weak = weak_from_this();
  const std::string key = taskId;
  c.OnRecvBuf = [this](NtripClient&, std::string bytes) {
    lastrecvT.store(steadyNs());
    ex.Pub(kTopicData, 0, corekit::MakeArgs(sputils::kMsgData, corekit::Bytes(std::move(bytes)), std::string()));
  };
  c.OnConnectFail = [this](NtripClient&, const corekit::Error& err) {
    setStatus("连接失败:" + err.Error());
    ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnectFail, err));
  };
  // The status is set before the event goes out: whoever reads it on the
  // event finds it saying so.
  c.OnDisconnected = [this](NtripClient&, const std::string& reason) {
    setStatus("断线:" + reason);
    ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgDisconnected, std::string(), reason));
  };
  c.OnResponseAuth = [this, weak, key](NtripClient& cl, const std::string& reply, const corekit::Error&) {
    if (cl.AuthState() != 1) {
      setStatus((cl.AuthState() == -1 ? "认证失败:" : "认证异常:") + reply);
      ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnectFail, corekit::Error(reply)));
      return;
    }
    const std::string line = reply.ends_with("\r\n") ? reply.substr(0, reply.size() - 2) : reply;
    lastrecvT.store(steadyNs());
    const std::string addr = cl.GetRemoteAddr();
    ex.Pub(kTopicNotify, 0,
           corekit::MakeArgs(sputils::kMsgConnected, addr, corekit::Sprintf("msg=%s&addr=%s", line, addr)));
    PostJob(key, [weak] {
      auto self = weak.lock();
      if (!self) return;
      self->positionSend();
      std::lock_guard g(self->textMu);
      self->afterAuth.clear();
    });
    setStatus("认证成功:" + line);
  };
}

bool NtripClientNode::sendLocked(const std::string& text) {
  const std::string line = withLineEnd(text);
  const corekit::Bytes bytes(line);
  const int64_t n = static_cast<int64_t>(line.size());
  if (conn->WriteBuf(line)) {
    ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgFail, n, bytes, std::string("nmea")));
    return false;
  }
  ex.Pub(kTopicNotifyExt, 0, corekit::MakeArgs(sputils::kMsgWritten, n, bytes, std::string("nmea")));
  return true;
}

void NtripClientNode::positionSend() {
  std::shared_lock g(lk);
  if (!conn || conn->AuthState() != 1) return;
  corekit::BytesBuilder exchange;
  ex.Pub(kTopicExchange, 0, corekit::MakeArgs(sputils::kMsgExchange, std::string("nmea"), &exchange));
  if (exchange.Len() > 0) {
    sendLocked(exchange.String());
  } else if (!postNmea.empty()) {
    conn->PostNmeaTempl(postNmea);
  } else if (!fixedData.empty()) {
    sendLocked(fixedData);
  } else {
    std::string pending;
    {
      std::lock_guard t(textMu);
      pending = afterAuth;
    }
    if (!pending.empty()) sendLocked(pending);
  }
}

std::pair<std::any, corekit::Error> NtripClientNode::ExecuteAction(int64_t action, const corekit::Args& args) {
  const std::string* first = args.empty() ? nullptr : std::any_cast<std::string>(&args[0]);
  if (!first || first->empty()) return {std::any(), corekit::Error("非法的数据")};
  std::string text = *first;
  if (action == 1) {
    corekit::StrMap m;
    m.URLFormDecode(text);
    text = m.StringByName("nmea", "");
    if (text.empty()) text = m.StringByName("data", "");
    if (text.empty()) return {std::any(), corekit::Error("无效数据, nmea/data")};
  }
  bool sent = false;
  {
    std::shared_lock g(lk);
    if (conn && conn->AuthState() == 1) sent = sendLocked(text);
  }
  if (!sent) {
    std::lock_guard t(textMu);
    afterAuth = text;
  }
  return {std::any(), {}};
}

void NtripClientNode::checkRecvTimeout() {
  std::shared_lock g(lk);
  if (!conn || !conn->Connected() || recvtimout <= 0) return;
  if (steadyNs() - lastrecvT.load() > recvtimout) conn->RequestDis("超时未收到数据, 请求断线");
}

void NtripClientNode::forcedReconnect() {
  std::unique_lock g(lk);
  if (!conn) return;
  if (blockinterval > 0) conn->ConfigBlockTime(corekit::SteadyNow() + std::chrono::nanoseconds(blockinterval));
  conn->RequestDis("请求断线");
}

std::string NtripClientNode::GetStatus(const corekit::Args&) {
  if (startedflag.load() != 1) return "服务已经关闭";
  corekit::StrMap shown = confMap;
  if (auto it = shown.find("pass"); it != shown.end()) it->second = "***";
  if (auto it = shown.find("connstr"); it != shown.end()) it->second = MaskConnPassword(it->second);
  std::string line;
  {
    std::lock_guard t(textMu);
    line = statusText;
  }
  return corekit::Sprintf("%s&ex=%s&status=%s", shown.URLEncode0(), ex.Status(), line);
}

NtripClientPtr NtripClientNode::Client() {
  std::shared_lock g(lk);
  return conn;
}

corekit::Error NtripClientNode::Close() {
  NtripClientPtr c;
  std::string id;
  {
    std::unique_lock g(lk);
    if (startedflag.exchange(0) != 1) return {};
    c.swap(conn);
    id.swap(taskId);
  }
  for (const std::string& entry : {id, id + "-check", id + "-dis"}) DelPeriodicJob(entry);
  // Outside the lock: a subscriber called on the client's thread may
  // still send through the node while it stops.
  c->StopAndWait();
  c->Reset();
  return {};
}

}  // namespace ntrip
