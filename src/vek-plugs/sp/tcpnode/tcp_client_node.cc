/*
 * Runs a client connection's life as steps on one lane: a queued poll dials when a dial is due, a
 * dial that succeeds hands its descriptor to a StreamConn, and the end of that stream leads back
 * to poll or, after Close, to the final event. A patrol task queues a poll every second. The
 * started flag is looked at again after each wait, since Close may clear it from another thread.
 * Hub events are published with mu released, because a subscriber may call back into the node and
 * mu is not recursive.
 */
#include "vek-plugs/sp/tcpnode/tcp_client_node.h"

#include <unistd.h>

#include <chrono>

#include "corekit/clock.h"
#include "corekit/duration.h"
#include "corekit/format.h"
#include "corekit/strmap.h"
#include "corekit/tasks/patrol_task.h"
#include "hux/goutils/utils/duration_text.h"
#include "vek-plugs/sp/sputils/conf_map.h"
#include "vek-plugs/sp/tcpnode/bytes_arg.h"

namespace tcpnode {
namespace {

using sputils::kTopicData;
using sputils::kTopicNotify;
using sputils::kTopicNotifyExt;

// Bytes read and not yet delivered before the node stops reading.
constexpr size_t kLaneBound = 1 << 20;
// How long Close waits for the node's last event.
constexpr auto kCloseWait = std::chrono::seconds(15);

int64_t nowNs() { return corekit::SteadyNow().time_since_epoch().count(); }

// The patrol is shared by the whole process, so the counter keeps one node's DelTask from removing
// another's task. The first node gets "tcpnode.client:1".
std::string nextPatrolID() {
  static std::atomic<int64_t> n{0};
  return "tcpnode.client:" + std::to_string(n.fetch_add(1) + 1);
}

// Zero, negative and unreadable values all become 0, which poll takes as no time-out.
corekit::Duration recvTimeoutOf(const corekit::StrMap& m) {
  const int64_t secs = m.IntByName("recvtimeout", 0);
  return secs > 0 ? secs * corekit::Second : 0;
}

}  // namespace

TcpClientNode::TcpClientNode(const std::string& key)
    : TcpClientNode(sputils::KeyConfMap(key)) {}

TcpClientNode::TcpClientNode(const corekit::StrMap& m)
    : proxyDialAddr(m.StringByName("proxydial", "")),
      network(m.StringByName("network", "tcp")),
      addr(m.StringByName("addr", "")),
      recvtimeout(recvTimeoutOf(m)),
      reconnectMinInterval(corekit::ParseDurationEx(m.StringByName("reconnectMinInterval", ""), 5 * corekit::Second)),
      patrolID(nextPatrolID()),
      lane(std::make_shared<Lane>(kLaneBound)) {}

TcpClientNode::~TcpClientNode() = default;

void TcpClientNode::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  ex.Sub(id, topic, std::move(fn));
}

bool TcpClientNode::Unsub(const std::string& id, const std::string& topic) { return ex.Unsub(id, topic); }

corekit::Error TcpClientNode::CheckStart() {
  {
    std::lock_guard lock(mu);
    if (startedflag.load() == 1) return {};
    startedflag.store(1);
    everStarted = true;
    // Cleared for a start after an earlier Close, or the next Close would find done still set and
    // not wait.
    done = false;
  }
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgStarted, "checkStart"));
  queuePoll();
  // Weak, so that the patrol entry does not keep a dropped node alive.
  std::weak_ptr<TcpClientNode> weak = weak_from_this();
  tasks::DefaultPatrolTask()->AddTask(patrolID, corekit::Second, [weak](const std::any&, const corekit::Args&) {
    if (auto self = weak.lock()) self->queuePoll();
  });
  return {};
}

// Keeps at most one poll waiting on the lane. A dial that blocks for 8 s sees about 8 patrol
// ticks, yet leaves one poll behind it. The flag is cleared before poll runs, so a tick during the
// poll queues the next one.
void TcpClientNode::queuePoll() {
  if (pollQueued.exchange(true)) return;
  auto self = shared_from_this();
  lane->Post([self] {
    self->pollQueued.store(false);
    self->poll();
  });
}

void TcpClientNode::poll() {
  if (startedflag.load() != 1) return;
  StreamConnPtr c;
  {
    std::lock_guard lock(mu);
    c = conn;
    // Counted from the start of the last dial, and 0 means none yet: with 10 s and a dial begun at
    // 100 s, polls before 110 s return here. The redial policy's time below must have passed as
    // well.
    if (!c && lastConnectNs != 0 && nowNs() - lastConnectNs < reconnectMinInterval) return;
    if (!c && nowNs() < redialAtNs) return;
  }
  if (!c) return dial();
  if (recvtimeout > 0 && nowNs() - c->LastReadNs() > recvtimeout) RequestDis("超时未收到数据, 请求断线");
}

void TcpClientNode::dial() {
  auto cancel = std::make_shared<vnet::DialCancel>();
  {
    std::lock_guard lock(mu);
    lastConnectNs = nowNs();
    lastconnstring = proxyDialAddr.empty() ? addr : proxyDialAddr + "," + addr;
    // Stored under mu before the blocking call, so that Close can reach the dial and cancel it.
    dialing = cancel;
  }
  // Blocking, on a worker of the lane: bounded by the dial time-out and
  // cut short by Close.
  auto [fd, err] = proxyDialAddr.empty() ? vnet::DialTcp(addr, vnet::kDialTimeout, cancel.get())
                                         : vnet::DialSocks5(proxyDialAddr, addr, vnet::kDialTimeout, cancel.get());
  {
    std::lock_guard lock(mu);
    dialing.reset();
    if (!err) {
      if (startedflag.load() != 1) {
        // Stopped while dialling: the new connection goes at once.
        ::close(fd);
        return;
      }
    } else {
      reason = err.Error();
      redialAtNs = nowNs() + redial.Next();
    }
  }
  if (err) {
    // A dial cut short by Close ends without a failure event; the item Close put on the lane then
    // reports the stop.
    if (startedflag.load() == 1) ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnectFail, err));
    return;
  }
  connected(fd);
}

// The hooks hold the node and the node holds the stream, a cycle that keeps both alive while
// connected; ended breaks it by resetting conn.
void TcpClientNode::connected(int fd) {
  auto self = shared_from_this();
  StreamConn::Hooks hooks;
  hooks.data = [self](const corekit::Bytes& b) {
    self->ex.Pub(kTopicData, 0, corekit::MakeArgs(sputils::kMsgData, b, std::string()));
  };
  hooks.wantWritten = [self] { return self->ex.GetChannelSessionCount(kTopicNotifyExt) > 0; };
  hooks.written = [self](const std::vector<Chunk>& written) {
    for (const Chunk& c : written) {
      self->ex.Pub(kTopicNotifyExt, 0,
                   corekit::MakeArgs(sputils::kMsgWritten, static_cast<int64_t>(c.data.size()), c.data, c.tag));
    }
  };
  hooks.ended = [self](const std::string& why) { self->ended(why); };
  StreamConnPtr c = StreamConn::Adopt(fd, lane, StreamConnOptions{}, std::move(hooks));
  {
    std::lock_guard lock(mu);
    conn = c;
    activeFlag = true;
    disflag = false;
    redial.Connected();
    // A Close that looked before the connection was stored.
    if (startedflag.load() != 1) {
      // Done by hand because RequestDis would lock mu a second time.
      c->Disconnect("请求关闭");
      reason = "请求关闭";
      disflag = true;
    }
  }
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnected, c->RemoteAddr(), std::string()));
  // Needed even after the Disconnect above: the stream reports its end once its read loop is done,
  // so without Start ended would not run and Close would wait out its full time.
  c->Start();
}

void TcpClientNode::ended(const std::string& why) {
  std::string r;
  {
    std::lock_guard lock(mu);
    activeFlag = false;
    // The first disconnect request's reason wins over the read error.
    if (!disflag) reason = why;
    disflag = false;
    r = reason;
    conn.reset();
    // A server that accepts and drops is dialled after growing pauses.
    redialAtNs = nowNs() + redial.Next();
  }
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgDisconnected, std::string(), r));
  // Polls at once instead of at the next tick; both time bounds still apply.
  if (startedflag.load() == 1) return poll();
  stopped();
}

void TcpClientNode::stopped() {
  // Published before done is set, so a Close that sees done returns after the subscribers had this
  // event.
  ex.Pub(kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgRecvEnded, "innerHandleRecv"));
  std::lock_guard lock(mu);
  done = true;
  doneCv.notify_all();
}

// Later requests for the same connection are ignored until ended clears disflag. The stream's own
// lock is taken under mu here; the stream calls no hook while holding it, so the order cannot turn
// round.
void TcpClientNode::RequestDis(const std::string& why) {
  std::lock_guard lock(mu);
  if (!conn || disflag) return;
  conn->Disconnect(why);
  reason = why;
  disflag = true;
}

int64_t TcpClientNode::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  corekit::Bytes data;
  if (!BytesArg(args, data)) return -1;
  StreamConnPtr c;
  {
    std::lock_guard lock(mu);
    c = conn;
  }
  if (!c) return -1;
  // 1 means queued, not yet written. The topic goes along as the tag and comes back in the written
  // event.
  return c->Send({std::move(data), topic}) ? 1 : -1;
}

std::string TcpClientNode::GetStatus(const corekit::Args&) {
  std::string msg;
  {
    std::lock_guard lock(mu);
    if (startedflag.load() != 1) {
      msg = "shutdown";
    } else if (disflag) {
      msg = "dis:" + reason;
    } else if (!activeFlag) {
      // Empty too while the first dial is still under way, as no reason has been stored yet.
      msg = reason;
    }
  }
  return corekit::Sprintf("addr=%s&recvtimeout=%s&reconnectMinInterval=%s&msg=%s", addr, utils::DurationStr(recvtimeout),
                          utils::DurationStr(reconnectMinInterval), msg);
}

std::string TcpClientNode::GetConnString() {
  std::lock_guard lock(mu);
  return lastconnstring;
}

corekit::Error TcpClientNode::Close() {
  // One caller gets the 1 and does the work; a second Close returns at once without waiting.
  if (startedflag.exchange(0) != 1) return {};
  tasks::DefaultPatrolTask()->DelTask(patrolID);
  bool connectedNow = false;
  {
    std::lock_guard lock(mu);
    if (dialing) dialing->Cancel();
    connectedNow = conn != nullptr;
  }
  RequestDis("请求关闭");
  auto self = shared_from_this();
  // Without a connection the lane ends the node after what it holds (a
  // dial under way included); with one, the connection's end does.
  if (!connectedNow) {
    lane->Post([self] {
      std::unique_lock lock(self->mu);
      // Looked at again because a dial under way may have connected since; then ended calls
      // stopped, and doing it here too would report the stop twice.
      const bool stillConnected = self->conn != nullptr;
      lock.unlock();
      if (!stillConnected) self->stopped();
    });
  }
  // A Close from inside the node's own callbacks cannot wait for them.
  if (Lane::InLane()) return {};
  std::unique_lock lock(mu);
  doneCv.wait_for(lock, kCloseWait, [&] { return done; });
  return {};
}

}  // namespace tcpnode
