#include "vek-plugs/sp/tcpnode/tcp_server_node.h"

#include <unistd.h>

#include <chrono>
#include <utility>
#include <vector>

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/logger.h"
#include "vek-plugs/sp/sputils/conf_map.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/tcpnode/bytes_arg.h"

namespace tcpnode {
namespace {

using sputils::kTopicData;
using sputils::kTopicNotify;
using sputils::kTopicNotifyExt;

const char* const kTopicSend = "send";
const char* const kTopicRequestDis = "requestdis";

// Bytes read from one connection and not yet delivered before it stops
// reading.
constexpr size_t kLaneBound = 1 << 20;
constexpr auto kCloseWait = std::chrono::seconds(15);

}  // namespace

TcpServerNode::TcpServerNode(const std::string& key) : TcpServerNode(sputils::KeyConfMap(key)) {}

TcpServerNode::TcpServerNode(const corekit::StrMap& m)
    : network(m.count("network") ? m.at("network") : "tcp4"),
      addr(m.StringByName("addr", "")),
      copybuf(m.U8ByName("copybuf", 1)),
      maxonline(m.IntByName("maxonline", 0)),
      lane(std::make_shared<Lane>(kLaneBound)) {}

TcpServerNode::~TcpServerNode() = default;

void TcpServerNode::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  ex.Sub(id, topic, std::move(fn));
}

bool TcpServerNode::Unsub(const std::string& id, const std::string& topic) { return ex.Unsub(id, topic); }

void TcpServerNode::onNodeLane(std::function<void()> fn) { lane->Post(std::move(fn)); }

corekit::Error TcpServerNode::CheckStart() {
  std::lock_guard lock(mu);
  if (startedflag.load() == 1 || closing.load()) return {};
  auto l = vnet::NewNetListener();
  l->Config(network, addr);
  // The listener's loop may outlive the node by a callback.
  std::weak_ptr<TcpServerNode> weak = weak_from_this();
  l->OnErr = [weak](const corekit::Error& err) {
    if (auto self = weak.lock()) {
      self->listenFailed(err);
      self->onNodeLane([self, err] { self->ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgFail, err)); });
    }
  };
  l->OnListenSucc = [weak](const std::string& n, const std::string& a) {
    if (auto self = weak.lock()) {
      {
        std::lock_guard lock(self->mu);
        self->listenErr.clear();
      }
      std::string text = corekit::Sprintf("%s:%s启动成功", n, a);
      self->onNodeLane([self, text] { self->ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgListening, text)); });
    }
  };
  // On an I/O thread: only takes the connection over.
  l->HandleConnFunc = [weak](hnet::NetConnPtr conn) {
    auto self = weak.lock();
    if (!self || self->closing.load()) return;  // conn closes with its handle
    self->accept(conn->Release());
  };
  serv = l;
  startedflag.store(1);
  l->CheckStart();
  return {};
}

void TcpServerNode::accept(int fd) {
  const int32_t sn = sessionSN.fetch_add(1) + 1;
  const std::string id = corekit::Sprintf("%d-%s", sn, corekit::NowIDString());
  if (const int32_t n = connectcnt.fetch_add(1) + 1; maxonline > 0 && n > maxonline) {
    // Over the limit: gone at once, nothing reported, its number used up.
    connectcnt.fetch_sub(1);
    ::close(fd);
    return;
  }
  auto connLane = std::make_shared<Lane>(kLaneBound);
  auto self = shared_from_this();
  StreamConn::Hooks hooks;
  hooks.data = [self, id](const corekit::Bytes& b) {
    self->ex.Pub(kTopicData, 0, corekit::MakeArgs(sputils::kMsgData, b, id));
  };
  hooks.wantWritten = [self] { return self->ex.GetChannelSessionCount(kTopicNotifyExt) > 0; };
  hooks.written = [self, id](const std::vector<Chunk>& written) {
    for (const Chunk& c : written) {
      self->ex.Pub(kTopicNotifyExt, 0,
                   corekit::MakeArgs(sputils::kMsgWritten, static_cast<int64_t>(c.data.size()), c.data, id));
    }
  };
  hooks.ended = [self, id](const std::string& reason) { self->ended(id, reason); };
  // Counted out as the socket closes: a place seen free is free for the
  // limit, and the count shows the peers still there.
  hooks.closed = [self] {
    self->connectcnt.fetch_sub(1);
    self->onlineN.fetch_sub(1);
  };
  StreamConnOptions opts;
  opts.exactCopy = copybuf == 1;
  StreamConnPtr c = StreamConn::Adopt(fd, connLane, opts, std::move(hooks));
  {
    std::lock_guard lock(mu);
    live[id] = c;
  }
  onlineN.fetch_add(1);
  connLane->Post([self, id, c] { self->admitted(id, c); });
  c->Start();
  // Close may have looked at the connections before this one was in.
  if (closing.load()) c->Disconnect("服务关闭");
}

void TcpServerNode::admitted(const std::string& id, const StreamConnPtr& c) {
  std::weak_ptr<StreamConn> weak = c;
  ex.Sub(id, kTopicSend, [weak](const std::string&, const std::string&, const corekit::Args& args) {
    auto conn = weak.lock();
    corekit::Bytes data;
    return conn && BytesArg(args, data) && conn->Send({std::move(data), std::string()});
  });
  ex.Sub(id, kTopicRequestDis, [weak](const std::string&, const std::string&, const corekit::Args& args) {
    const std::string* text = args.empty() ? nullptr : std::any_cast<std::string>(&args[0]);
    std::string reason = text ? *text : std::string();
    if (reason.empty()) reason = "请求关闭(notify-closed)";
    if (auto conn = weak.lock()) conn->Disconnect(reason);
    return true;
  });
  // Told once the connection takes what is published to it.
  ex.Pub(kTopicNotify, 0,
         corekit::MakeArgs(sputils::kMsgConnected, id, corekit::Sprintf("id=%s&addr=%s", id, c->RemoteAddr())));
}

void TcpServerNode::ended(const std::string& id, const std::string& reason) {
  // admitted ran before: both come from the connection's lane.
  ex.Unsub(id, kTopicSend);
  ex.Unsub(id, kTopicRequestDis);
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgDisconnected, id, reason));
  std::lock_guard lock(mu);
  live.erase(id);
  if (live.empty()) allEnded.notify_all();
}

int64_t TcpServerNode::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  corekit::Bytes data;
  if (!BytesArg(args, data)) return -1;
  const int64_t n = ex.Pub(kTopicSend, 0, corekit::MakeArgs(data));
  if (n < 0) return -1;
  ex.Pub(kTopicNotifyExt, 0, corekit::MakeArgs(sputils::kMsgWritten, static_cast<int64_t>(data.size()), data, topic));
  return n;
}

void TcpServerNode::listenFailed(const corekit::Error& err) {
  // The listener's loop alone calls this, again and again while the listen
  // fails: a repeated error is logged once.
  {
    std::lock_guard lock(mu);
    if (listenErr == err.Error()) return;
  }
  utils::AppLogger().ErrTypef("tcpnode", "[%s:%s]监听失败:%s", network, addr, err.Error());
  std::lock_guard lock(mu);
  listenErr = err.Error();
}

std::string TcpServerNode::GetStatus(const corekit::Args&) {
  vnet::NetListenerPtr l;
  std::string failed;
  {
    std::lock_guard lock(mu);
    l = serv;
    failed = listenErr;
  }
  std::string st = corekit::Sprintf("network=%s&addr=%s&listen=%s&online=%d", network, addr,
                                    l ? l->GetListenAddr() : "", onlineN.load());
  if (!failed.empty()) st += "&err=" + failed;
  return st;
}

corekit::Error TcpServerNode::Close() {
  closing.store(true);
  vnet::NetListenerPtr l;
  std::vector<StreamConnPtr> conns;
  {
    std::lock_guard lock(mu);
    l = serv;
    for (const auto& [id, c] : live) conns.push_back(c);
  }
  if (l) l->Close();
  ex.Pub(kTopicRequestDis, 0, corekit::MakeArgs(std::string("服务关闭")));
  // Also those whose lane has not subscribed them yet.
  for (const auto& c : conns) c->Disconnect("服务关闭");
  if (Lane::InLane()) return {};
  std::unique_lock lock(mu);
  allEnded.wait_for(lock, kCloseWait, [&] { return live.empty(); });
  return {};
}

}  // namespace tcpnode
