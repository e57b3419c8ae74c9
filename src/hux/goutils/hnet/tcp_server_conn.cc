/*
 * Carries one accepted connection from its first callback to its last. Make wires the socket's
 * write hooks, start spawns the read loop on the strand, and that loop finishes in doClose, where
 * the connection goes offline. Whoever else wants it closed records a reason with markClosed and
 * shuts the socket, which ends the loop's reading. Sends go either straight to the socket or into
 * a queue that the socket's writer empties.
 */
#include "hux/goutils/hnet/tcp_server_conn.h"

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/hnet/conn_socket.h"
#include "hux/goutils/hnet/tcp_server.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/file_size.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"
#include "platform/httpserver/heap_trim.h"

namespace hnet {
namespace {

constexpr const char* kClosed = "连接已经关闭";

// The stored times use 0 for "not yet"; it becomes the zero time here and not the start of 1970.
corekit::Time TimeOf(int64_t ns) { return ns == 0 ? corekit::ZeroTime : corekit::Time::FromUnixNano(ns); }

// Runs a user callback; a failure is recorded (dump file) and reported as
// false, like a thread that the catcher ended.
template <class F>
bool Guarded(F&& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    if (!corekit::CatchPanicEnabled()) throw;
    utils::PanicHandler();
    return false;
  }
}

// Adding and removing a record must build the same key, such as "clt_12_recv" for server "clt" and
// handle 12.
std::string MonitorKey(const TcpServer& s, uint32_t handle, const char* kind) {
  return corekit::Sprintf("%s_%d_%s", s.id, handle, kind);
}

}  // namespace

TcpServerClientConnection::TcpServerClientConnection(Token, std::shared_ptr<TcpServer> owner_,
                                                     std::shared_ptr<ConnSocket> sock,
                                                     std::shared_ptr<utils::MemBlockSyncList> queue)
    : handle(utils::NewObjectDNA()),
      owner(std::move(owner_)),
      sock_(std::move(sock)),
      sendQueue(std::move(queue)),
      remoteAddr(sock_->Peer()) {
  // Counts as the first activity, so a connection that never sends or receives is idle from its
  // connect time on.
  connecttime.store(NowNs());
  if (owner->MonitorFlag > 0) {
    auto& center = utils::DefaultMonitorCenter();
    center->AddMonitorRec(MonitorKey(*owner, handle, "recv"), RecvMonitor);
    center->AddMonitorRec(MonitorKey(*owner, handle, "send"), SendMonitor);
  }
}

TcpServerClientConnection::~TcpServerClientConnection() = default;

// The hooks are set here because they need a weak pointer to the connection, which cannot be had
// inside its constructor. They are in place before start, thus before the first callback can send.
TcpServerClientConnectionPtr TcpServerClientConnection::Make(std::shared_ptr<TcpServer> owner,
                                                             std::shared_ptr<ConnSocket> sock,
                                                             std::shared_ptr<utils::MemBlockSyncList> queue) {
  auto conn = std::make_shared<TcpServerClientConnection>(Token{}, std::move(owner), sock, std::move(queue));
  // The socket's writer may outlive the connection.
  std::weak_ptr<TcpServerClientConnection> weak = conn;
  sock->SetHooks({
      .written =
          [weak](int64_t n) {
            if (auto c = weak.lock()) {
              // Counts bytes when they are written, not when they are queued, so data stuck behind
              // a slow peer does not pass for activity.
              c->SendMonitor->Delta(n);
              c->lastsendtime.store(NowNs());
            }
          },
      .failed =
          [weak](ConnSocket::Failure why, const std::string& text) {
            auto c = weak.lock();
            if (!c) return;
            // The two write failures get a prefix around the error text, while the slow-consumer
            // text is used as it comes. Each reason is recorded before the socket is shut, or the
            // read loop could put its own error there first.
            switch (why) {
              case ConnSocket::Failure::kWrite:
                c->markClosed(corekit::Sprintf("[%s]处理发送数据时出现了异常:%v", c->remoteAddr, text));
                break;
              case ConnSocket::Failure::kQueuedWrite:
                c->markClosed(corekit::Sprintf("[%s]发送数据异常:%s", utils::NowString(), text));
                break;
              case ConnSocket::Failure::kSlowConsumer:
                c->markClosed(text);
                break;
            }
            c->closeSocket();
          },
  });
  return conn;
}

int64_t TcpServerClientConnection::NowNs() { return corekit::Now().UnixNano(); }

// The connection's read loop, on its strand.
struct ConnLoops {
  // OnConnEvent first. Each block read goes to OnRecvBufEvent in a buffer
  // of its own; no buffer is held while the connection waits for data. A
  // failing callback closes the socket, so the next read ends the loop.
  static asio::awaitable<void> readLoop(TcpServerClientConnectionPtr self) {
    // self is a parameter held by the coroutine, so the connection and its server live until the
    // loop is done.
    TcpServer& owner = *self->owner;
    if (owner.OnConnEvent) utils::CallWithPanicHandler([&] { owner.OnConnEvent(self); });
    tcp::socket& sock = self->sock_->sock;
    bool failed = false;
    boost::system::error_code ec;
    while (!ec) {
      // The size is loaded for each read, so a changed BlockRecvSize applies from the next one.
      std::string buf(owner.BlockRecvSize.load(), '\0');
      size_t n = sock.read_some(asio::buffer(buf), ec);
      if (ec == asio::error::would_block) {
        buf = std::string();
        // The result of the wait replaces would_block in ec. Left in place, that code would end
        // the while loop as if the connection were lost.
        std::tie(ec) = co_await sock.async_wait(tcp::socket::wait_read, kAwait);
        continue;
      }
      // A peer that closes in the normal way also ends up here, as end of file.
      if (ec) break;
      buf.resize(n);
      if (owner.MonitorFlag > 0) self->RecvMonitor->Delta(static_cast<int64_t>(n));
      self->lastrecvtime.store(self->NowNs());
      // With nothing more to read the peer most likely waits for a reply,
      // which may then skip the queue. While more is coming, replies gather
      // in the queue.
      boost::system::error_code ignored;
      self->replyNow_ = n < buf.size() || sock.available(ignored) == 0;
      bool ok = !owner.OnRecvBufEvent || Guarded([&] { owner.OnRecvBufEvent(self, std::move(buf)); });
      // Cleared as soon as the callback returns, so that later work on the strand goes through the
      // queue.
      self->replyNow_ = false;
      if (!ok) {
        failed = true;
        self->closeSocket();
      }
    }
    // Changes nothing when a reason is already recorded, as after RequestDisconnect. After a
    // failed callback it is skipped, since the read error would only be the result of shutting the
    // socket.
    if (!failed) self->markClosed(corekit::Sprintf("%s 处理接受请求时出现了异常: %v", self->remoteAddr, ec.message()));
    self->doClose();
  }
};

// Posted, so that the first callbacks run apart from the accept loop.
void TcpServerClientConnection::start() {
  asio::post(sock_->strand, [self = shared_from_this()] {
    asio::co_spawn(self->sock_->strand, ConnLoops::readLoop(self), CoroutineEnded);
  });
}

// Runs once, at the end of the read loop. The empty reason makes sends fail from here on without
// replacing one already recorded. The connection leaves the online map before the disconnect
// callbacks, which therefore no longer find it there.
void TcpServerClientConnection::doClose() {
  markClosed("");
  sock_->Close();
  owner->removeOnline(*this);
  distime.store(NowNs());
  auto self = shared_from_this();
  if (OnDisEvent) Guarded([&] { OnDisEvent(self); });
  if (owner->OnDisEvent) Guarded([&] { owner->OnDisEvent(self); });
  if (owner->MonitorFlag > 0) {
    auto& center = utils::DefaultMonitorCenter();
    center->RemoveMonitorRec(MonitorKey(*owner, handle, "recv"));
    center->RemoveMonitorRec(MonitorKey(*owner, handle, "send"));
  }
  // Taken before Reset, which empties the queue.
  const int64_t queued = sendQueue->Size();
  sendQueue->Reset();
  // A slow peer's queue can hold megabytes: have them handed back.
  httpserver::NoteFreed(static_cast<size_t>(queued));
  // Lets go of whatever the user attached; a tag that refers back to the connection would
  // otherwise keep both alive.
  SetTagPtr(std::any());
  // Has to stay last: Stop takes this count as proof that the callbacks are done.
  owner->connectionEnded();
}

// The first caller wins. If RequestDisconnect has set a reason and the read then fails, the loop's
// call finds closeFlag at 1, returns false and leaves the reason alone.
bool TcpServerClientConnection::markClosed(std::string_view reason) {
  int32_t expected = 0;
  if (!closeFlag.compare_exchange_strong(expected, 1)) return false;
  std::lock_guard lock(mu_);
  disReason = std::string(reason);
  return true;
}

// Only shuts the socket; the cleanup is left to doClose on the read loop's side, so this may be
// called from another thread or from within a callback.
void TcpServerClientConnection::closeSocket() { sock_->Shutdown(); }

void TcpServerClientConnection::RequestDisconnect(std::string_view reason) {
  markClosed(reason);
  closeSocket();
}

corekit::Error TcpServerClientConnection::Send(std::string_view bytes) {
  if (owner->UseQueueSend) return PostSendBuffer(bytes);
  return DirectlySendBuffer(bytes).second;
}

// A send refused because the connection is closed is not counted, so begun and finished stay in
// step.
std::pair<int64_t, corekit::Error> TcpServerClientConnection::DirectlySendBuffer(std::string_view bytes) {
  if (closeFlag.load() == 1) return {0, corekit::NewError(kClosed)};
  owner->sendCnt0.fetch_add(1);
  auto result = sock_->Send(bytes);
  owner->sendCnt1.fetch_add(1);
  return result;
}

corekit::Error TcpServerClientConnection::PostSendBuffer(std::string_view bytes) {
  if (closeFlag.load() == 1) return corekit::NewError(kClosed);
  // A reply from OnRecvBufEvent with nothing waiting may go out at once:
  // nothing can be written ahead of it. What the socket does not take is
  // queued.
  if (sock_->strand.running_in_this_thread() && replyNow_) {
    auto [n, err] = sock_->WriteIfIdle(bytes);
    if (err) return err;
    // Of 1000 bytes with 600 taken by the socket, the last 400 go on to the queue.
    bytes.remove_prefix(static_cast<size_t>(n));
    if (bytes.empty()) return {};
  }
  if (auto [n, err] = sendQueue->Write(bytes); err) {
    // A block the queue refuses ends the connection: its beginning may already be on the wire, and
    // going on without the rest would leave a gap in the stream.
    markClosed(corekit::Sprintf("[%s]投递发送异常:%s", utils::NowString(), err.Error()));
    closeSocket();
    return err;
  }
  // Follows the Write, so the writer finds the new bytes when it looks.
  sock_->Wake();
  return {};
}

int64_t TcpServerClientConnection::GetDirectBacklog() const { return sock_->Backlog(); }

corekit::Time TcpServerClientConnection::GetConnectedTime() const { return TimeOf(connecttime.load()); }

std::string TcpServerClientConnection::GetDisReason() const {
  std::lock_guard lock(mu_);
  return disReason;
}

// The latest of the three times: connected at 100 s, last read at 130 s and last write at 120 s
// give 130 s. A time still at 0 never wins, as connecttime is set on construction.
corekit::Time TcpServerClientConnection::GetLastActivityT() const {
  int64_t last = std::max({connecttime.load(), lastrecvtime.load(), lastsendtime.load()});
  return TimeOf(last);
}

corekit::Duration TcpServerClientConnection::GetTimeOut() const {
  return corekit::Now().Sub(GetLastActivityT());
}

std::string TcpServerClientConnection::GetCacheInfo() const { return sendQueue ? sendQueue->CacheInfo() : ""; }

// Goes by distime, not closeFlag: a connection asked to close is shown online until doClose has
// run, and from then on its duration stands still.
std::string TcpServerClientConnection::Status() const {
  std::string out;
  int64_t dis = distime.load();
  corekit::Time connected = GetConnectedTime();
  if (dis != 0) {
    out = corekit::Sprintf("状态:离线(%s), 连接时长:%s", GetDisReason(), utils::DurationStr(TimeOf(dis).Sub(connected)));
  } else {
    out = corekit::Sprintf("状态:在线, 连接时长:%s", utils::DurationStr(corekit::Now().Sub(connected)));
  }
  // Sent bytes are counted on every write, received ones only while the server's MonitorFlag is
  // above 0, so recvbytes can stay at zero on a busy connection.
  return out + "," +
         corekit::Sprintf("sendbytes:%s, recvbytes:%s", utils::HumanFilesizeU(SendMonitor->CurrSize.load()),
                          utils::HumanFilesizeU(RecvMonitor->CurrSize.load()));
}

// Returns a copy made under the lock, so the caller's any is unaffected when doClose clears the
// member.
std::any TcpServerClientConnection::GetTagPtr() const {
  std::lock_guard lock(mu_);
  return TagPtr;
}

void TcpServerClientConnection::SetTagPtr(std::any tag) {
  std::lock_guard lock(mu_);
  TagPtr = std::move(tag);
}

std::string TcpServerClientConnection::GetLastWarning() const {
  std::lock_guard lock(mu_);
  return LastWarning;
}

void TcpServerClientConnection::SetLastWarning(std::string text) {
  std::lock_guard lock(mu_);
  LastWarning = std::move(text);
}

}  // namespace hnet
