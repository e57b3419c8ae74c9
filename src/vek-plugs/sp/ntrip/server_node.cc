#include "vek-plugs/sp/ntrip/server_node.h"

#include <chrono>

#include "corekit/bytes.h"
#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/conn_string.h"
#include "corekit/format.h"
#include "corekit/io_errors.h"
#include "corekit/time_text.h"
#include "vek-plugs/sp/ntrip/periodic_job.h"

namespace ntrip {
namespace {

using sputils::kTopicData;
using sputils::kTopicNotify;
using sputils::kTopicNotifyExt;

constexpr corekit::Duration kRedialPause = corekit::Second;
constexpr corekit::Duration kReplyWait = corekit::Second;
constexpr size_t kReplyBlock = 512;
constexpr size_t kRecvBlock = 4096;
constexpr corekit::Duration kCheckEvery = 5 * corekit::Second;

std::atomic<int64_t> nodeSeq{0};

std::string request(const std::string& auth, const std::string& mp) {
  return "SOURCE " + auth + " /" + mp + "\r\nUser-Agent:NTRIP HNtripServer/1.0.1\r\n\r\n";
}

// Present keys win over "connstr", even when empty.
void override(const corekit::StrMap& m, const std::string& key, std::string& field) {
  field = m.StringByName(key, field);
}

}  // namespace

NtripServerNode::NtripServerNode(const corekit::StrMap& m)
    : patrolID("ntrip.server:" + std::to_string(nodeSeq.fetch_add(1) + 1)), conn(vnet::NewTcpCliConn()) {
  const corekit::ConnString cs = corekit::ParseConnString(m.StringByName("connstr", ""));
  network = cs.Scheme;
  // A source has one password: "pw@host" and the URL form ":pw@host" both
  // carry it.
  authstr = cs.User.empty() ? cs.Password : cs.User;
  addr = cs.Host;
  MountPoint = cs.Rest;
  override(m, "proxydial", proxyDialAddr);
  override(m, "network", network);
  override(m, "mountpoint", MountPoint);
  override(m, "auth", authstr);
  override(m, "addr", addr);
  const int64_t secs = m.IntByName("recvtimeout", 0);
  recvtimeout = secs > 0 ? secs * corekit::Second : 0;
  sendStrConnected = request(authstr, MountPoint);
}

NtripServerNode::~NtripServerNode() { Close(); }

void NtripServerNode::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  ex.Sub(id, topic, std::move(fn));
}

bool NtripServerNode::Unsub(const std::string& id, const std::string& topic) { return ex.Unsub(id, topic); }

void NtripServerNode::Reload() {
  std::lock_guard g(mu);
  sendStrConnected = request(authstr, MountPoint);
}

std::string NtripServerNode::RequestText() {
  std::lock_guard g(mu);
  return sendStrConnected;
}

std::string NtripServerNode::maskedRequest() const { return request("***", MountPoint); }

corekit::Error NtripServerNode::CheckStart() {
  {
    std::lock_guard g(mu);
    if (startedflag.load() == 1 || thread.joinable()) return {};
    startedflag.store(1);
  }
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgStarted, "checkStart"));
  std::lock_guard g(mu);
  thread = std::thread([this] { corekit::DeferCatchPanic([this] { readerLoop(); }); });
  if (recvtimeout > 0) {
    std::weak_ptr<NtripServerNode> weak = weak_from_this();
    AddPeriodicJob(patrolID, kCheckEvery, patrolID, [weak] {
      if (auto self = weak.lock()) self->checkRecvTimeout();
    });
  }
  return {};
}

void NtripServerNode::failed(const corekit::Error& err, const std::string& status) {
  {
    std::lock_guard g(mu);
    reason = err.Error();
    statusText = status;
  }
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnectFail, err));
}

bool NtripServerNode::getConn() {
  std::string req;
  {
    std::lock_guard g(mu);
    if (hasConn) return true;
    lastconnstring = proxyDialAddr.empty() ? addr : proxyDialAddr + "," + addr;
    req = sendStrConnected;
  }
  conn->ConfigRemoteAddr(addr);
  conn->ConfigProxyDialAddr(proxyDialAddr);
  if (corekit::Error err = conn->Open()) {
    failed(err, corekit::Sprintf("[%s]连接异常:%s", corekit::NowString(), err.Error()));
    return false;
  }
  const std::string shown = maskedRequest();
  if (auto [n, err] = conn->Write(req); err) {
    conn->Close();
    failed(err, corekit::Sprintf("[%s]发送请求异常:%s, req:%s", corekit::NowString(), err.Error(), shown));
    return false;
  }
  std::string reply(kReplyBlock, '\0');
  auto [n, err] = conn->ReadWithin(std::span<char>(reply.data(), reply.size()), kReplyWait);
  if (err) {
    conn->Close();
    failed(err, corekit::Sprintf("[%s]等待认证异常:%s, req:%s", corekit::NowString(), err.Error(), shown));
    return false;
  }
  reply.resize(static_cast<size_t>(n));
  if (reply.find("ICY 200") == std::string::npos) {
    conn->Close();
    {
      std::lock_guard g(mu);
      ackstr = reply;
    }
    failed(corekit::Errorf("认证失败:%s", reply),
           corekit::Sprintf("[%s]认证失败:%s, req:%s", corekit::NowString(), reply, shown));
    return false;
  }
  {
    std::lock_guard g(mu);
    ackstr = reply;
    activeFlag = true;
    lastActivityT = corekit::SteadyNanos();
    disflag = false;
    hasConn = true;
    statusText = corekit::Sprintf("[%s]认证成功:%s, req:%s", corekit::NowString(), reply, shown);
    // Close came while the caster answered: the connection goes at once.
    if (startedflag.load() != 1) {
      disflag = true;
      reason = "请求关闭";
      conn->Close();
    }
  }
  ex.Pub(kTopicNotify, 0,
         corekit::MakeArgs(sputils::kMsgConnected, proxyDialAddr.empty() ? addr : proxyDialAddr, reply));
  return true;
}

void NtripServerNode::readerLoop() {
  auto pause = [this] {
    std::unique_lock g(mu);
    wake.wait_for(g, std::chrono::nanoseconds(kRedialPause), [&] { return startedflag.load() != 1; });
  };
  while (startedflag.load() == 1) {
    if (!getConn()) {
      pause();
      continue;
    }
    std::string block(kRecvBlock, '\0');
    auto [n, err] = conn->Read(std::span<char>(block.data(), block.size()));
    if (n > 0) {
      block.resize(static_cast<size_t>(n));
      {
        std::lock_guard g(mu);
        lastActivityT = corekit::SteadyNanos();
      }
      ex.Pub(kTopicData, 0, corekit::MakeArgs(sputils::kMsgData, corekit::Bytes(std::move(block)), std::string()));
      continue;
    }
    const std::string why = (err ? err : vnet::ErrEOF()).Error();
    std::string r;
    {
      std::lock_guard g(mu);
      activeFlag = false;
      if (!disflag) reason = why;
      disflag = true;
      r = reason;
      statusText = corekit::Sprintf("[%s]read err:%s, dis:%s", corekit::NowString(), why, r);
      hasConn = false;
    }
    conn->Close();
    ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgDisconnected, std::string(), r));
    pause();  // a lost connection is dialled again a second later too
  }
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgRecvEnded, "innerHandleRecv"));
}

void NtripServerNode::RequestDis(const std::string& why) {
  std::lock_guard g(mu);
  if (!hasConn || disflag) return;
  conn->Close();
  reason = why;
  disflag = true;
}

std::pair<int64_t, corekit::Error> NtripServerNode::Write(std::string_view bytes) {
  std::lock_guard w(writeMu);
  {
    std::lock_guard g(mu);
    if (!hasConn || disflag) return {-1, corekit::ErrClosedPipe};
  }
  return conn->Write(bytes);
}

int64_t NtripServerNode::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  if (args.empty()) return -1;
  corekit::Bytes data;
  if (const auto* b = std::any_cast<corekit::Bytes>(&args[0])) {
    data = *b;
  } else if (const auto* s = std::any_cast<std::string>(&args[0])) {
    data = corekit::Bytes(*s);
  } else {
    return -1;
  }
  auto [n, err] = Write(data.view());
  if (err) {
    if (err != corekit::ErrClosedPipe) RequestDis(err.Error());
    return -1;
  }
  ex.Pub(kTopicNotifyExt, 0, corekit::MakeArgs(sputils::kMsgWritten, n, data, topic));
  return 1;
}

void NtripServerNode::checkRecvTimeout() {
  bool idle = false;
  {
    std::lock_guard g(mu);
    idle = activeFlag && corekit::SteadyNanos() - lastActivityT > recvtimeout;
  }
  if (idle) RequestDis("超时未收到数据, 请求断线");
}

std::string NtripServerNode::GetStatus(const corekit::Args&) {
  if (startedflag.load() != 1) return "服务已经关闭";
  std::string conns, line;
  {
    std::lock_guard g(mu);
    conns = lastconnstring;
    line = statusText;
  }
  return corekit::Sprintf("%s,%s,ex:%s", conns, line, ex.Status());
}

std::string NtripServerNode::GetConnString() {
  std::lock_guard g(mu);
  return lastconnstring;
}

corekit::Error NtripServerNode::Close() {
  std::thread t;
  {
    std::lock_guard g(mu);
    startedflag.store(0);
    t.swap(thread);
  }
  wake.notify_all();
  RequestDis("请求关闭");
  conn->Close();  // also ends a dial or a wait for the reply
  DelPeriodicJob(patrolID);
  if (!t.joinable()) return {};
  if (t.get_id() != std::this_thread::get_id()) {
    t.join();
  } else {
    t.detach();  // closed from one of its own callbacks: it ends once that returns
  }
  return {};
}

}  // namespace ntrip
