#include "hux/goutils/hnet/tcp_server_conn.h"

#include <vector>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/hnet/conn_io.h"
#include "hux/goutils/hnet/tcp_server.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/file_size.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"

namespace hnet {
namespace {

constexpr const char* kClosed = "连接已经关闭";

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

std::string MonitorKey(const TcpServer& s, uint32_t handle, const char* kind) {
  return corekit::Sprintf("%s_%d_%s", s.id, handle, kind);
}

}  // namespace

TcpServerClientConnection::TcpServerClientConnection(Token, std::shared_ptr<TcpServer> owner_,
                                                     std::unique_ptr<ConnIo> io, int64_t queueLimit)
    : handle(utils::NewObjectDNA()), owner(std::move(owner_)), io_(std::move(io)) {
  boost::system::error_code ec;
  auto peer = io_->sock.remote_endpoint(ec);
  if (!ec) remoteAddr = EndpointText(peer);
  // Small blocks go out at once, as a stream of raw blocks needs.
  io_->sock.set_option(tcp::no_delay(true), ec);
  direct_.Attach(io_->sock.native_handle());
  sendQueue = std::make_unique<utils::MemBlockSyncList>(owner->memPool, queueLimit);
  sendQueue->ConfigMaxSize(queueLimit);
  connecttime.store(NowNs());
  if (owner->MonitorFlag > 0) {
    auto& center = utils::DefaultMonitorCenter();
    center->AddMonitorRec(MonitorKey(*owner, handle, "recv"), RecvMonitor);
    center->AddMonitorRec(MonitorKey(*owner, handle, "send"), SendMonitor);
  }
}

TcpServerClientConnection::~TcpServerClientConnection() = default;

int64_t TcpServerClientConnection::NowNs() { return corekit::Now().UnixNano(); }

// The connection's two coroutines, both on its strand.
struct ConnLoops {
  // Each block read goes to OnRecvBufEvent in a buffer of its own; no
  // buffer is held while the connection waits for data. A failing callback
  // closes the socket, so the next read ends the loop.
  static asio::awaitable<void> readLoop(TcpServerClientConnectionPtr self) {
    TcpServer& owner = *self->owner;
    tcp::socket& sock = self->io_->sock;
    bool failed = false;
    boost::system::error_code ec;
    sock.non_blocking(true, ec);
    while (!ec) {
      std::string buf(owner.BlockRecvSize.load(), '\0');
      size_t n = sock.read_some(asio::buffer(buf), ec);
      if (ec == asio::error::would_block) {
        buf = std::string();
        std::tie(ec) = co_await sock.async_wait(tcp::socket::wait_read, kAwait);
        continue;
      }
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
      self->replyNow_ = false;
      if (!ok) {
        failed = true;
        self->closeSocket();
      }
    }
    if (!failed) self->markClosed(corekit::Sprintf("%s 处理接受请求时出现了异常: %v", self->remoteAddr, ec.message()));
    self->doClose();
  }

  // The queue writer: started by the first queued send, it sleeps on the
  // wake timer whenever the queue is empty (see wakeWriter). Queued blocks
  // go out gathered, up to kGather in one write.
  static asio::awaitable<void> writeLoop(TcpServerClientConnectionPtr self) {
    constexpr size_t kGather = 64;
    ConnIo& io = *self->io_;
    std::vector<utils::MemBlockPtr> blocks;
    std::vector<asio::const_buffer> buffers;
    while (self->closeFlag.load() == 0) {
      for (utils::MemBlockPtr b; blocks.size() < kGather && (b = self->sendQueue->PopMemBlock());) {
        buffers.push_back(asio::buffer(b->GetBytes()));
        blocks.push_back(std::move(b));
      }
      if (blocks.empty()) {
        self->writerIdle.store(true);
        if (self->sendQueue->Count() > 0 && self->writerIdle.exchange(false)) continue;
        io.wake.expires_at(asio::steady_timer::time_point::max());
        co_await io.wake.async_wait(kAwait);
        continue;
      }
      auto [ec, n] = co_await asio::async_write(io.sock, buffers, kAwait);
      for (auto& b : blocks) b->Release2Pool();
      blocks.clear();
      buffers.clear();
      if (ec) {
        self->markClosed(corekit::Sprintf("[%s]发送数据异常:%s", utils::NowString(), ec.message()));
        self->closeSocket();
        break;
      }
      self->SendMonitor->Delta(static_cast<int64_t>(n));
      self->lastsendtime.store(self->NowNs());
    }
  }
};

void TcpServerClientConnection::start() {
  asio::co_spawn(io_->strand, ConnLoops::readLoop(shared_from_this()), CoroutineEnded);
}

void TcpServerClientConnection::doClose() {
  markClosed("");
  closeSocket();
  direct_.Detach();
  boost::system::error_code ignored;
  io_->sock.close(ignored);
  io_->wake.cancel();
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
  sendQueue->Reset();
  SetTagPtr(std::any());
  owner->connectionEnded();
}

bool TcpServerClientConnection::markClosed(std::string_view reason) {
  int32_t expected = 0;
  if (!closeFlag.compare_exchange_strong(expected, 1)) return false;
  std::lock_guard lock(mu_);
  disReason = std::string(reason);
  return true;
}

void TcpServerClientConnection::closeSocket() { direct_.Shutdown(); }

void TcpServerClientConnection::RequestDisconnect(std::string_view reason) {
  markClosed(reason);
  closeSocket();
}

corekit::Error TcpServerClientConnection::Send(std::string_view bytes) {
  if (owner->UseQueueSend) return PostSendBuffer(bytes);
  return DirectlySendBuffer(bytes).second;
}

std::pair<int64_t, corekit::Error> TcpServerClientConnection::DirectlySendBuffer(std::string_view bytes) {
  if (closeFlag.load() == 1) return {0, corekit::NewError(kClosed)};
  owner->sendCnt0.fetch_add(1);
  auto [n, err] = direct_.Write(bytes);
  if (err) {
    markClosed(corekit::Sprintf("[%s]处理发送数据时出现了异常:%v", remoteAddr, err.Error()));
    closeSocket();
  } else {
    SendMonitor->Delta(n);
    lastsendtime.store(NowNs());
  }
  owner->sendCnt1.fetch_add(1);
  return {n, err};
}

corekit::Error TcpServerClientConnection::PostSendBuffer(std::string_view bytes) {
  if (closeFlag.load() == 1) return corekit::NewError(kClosed);
  // A reply from OnRecvBufEvent while the writer is idle and nothing is
  // queued may go out at once: nothing can be written ahead of it. What the
  // socket does not take is queued.
  if (writerIdle.load() && io_->strand.running_in_this_thread() && replyNow_ && sendQueue->Count() == 0) {
    boost::system::error_code ec;
    size_t n = io_->sock.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec && ec != asio::error::would_block) {
      markClosed(corekit::Sprintf("[%s]发送数据异常:%s", utils::NowString(), ec.message()));
      closeSocket();
      return ErrorOf(ec);
    }
    if (n > 0) {
      SendMonitor->Delta(static_cast<int64_t>(n));
      lastsendtime.store(NowNs());
    }
    bytes.remove_prefix(n);
    if (bytes.empty()) return {};
  }
  if (auto [n, err] = sendQueue->Write(bytes); err) {
    markClosed(corekit::Sprintf("[%s]投递发送异常:%s", utils::NowString(), err.Error()));
    closeSocket();
    return err;
  }
  wakeWriter();
  return {};
}

// writerIdle hands each wake-up to exactly one side: the writer re-checks
// the queue after raising it, and a sender that takes it down posts the
// wake-up.
void TcpServerClientConnection::wakeWriter() {
  if (!writerStarted.exchange(true)) {
    asio::co_spawn(io_->strand, ConnLoops::writeLoop(shared_from_this()), CoroutineEnded);
    return;
  }
  if (!writerIdle.exchange(false)) return;
  if (io_->strand.running_in_this_thread()) {
    io_->wake.cancel();  // a send from the connection's own callback
  } else {
    asio::post(io_->strand, [self = shared_from_this()] { self->io_->wake.cancel(); });
  }
}

corekit::Time TcpServerClientConnection::GetConnectedTime() const { return TimeOf(connecttime.load()); }

std::string TcpServerClientConnection::GetDisReason() const {
  std::lock_guard lock(mu_);
  return disReason;
}

corekit::Time TcpServerClientConnection::GetLastActivityT() const {
  int64_t last = std::max({connecttime.load(), lastrecvtime.load(), lastsendtime.load()});
  return TimeOf(last);
}

corekit::Duration TcpServerClientConnection::GetTimeOut() const {
  return corekit::Now().Sub(GetLastActivityT());
}

std::string TcpServerClientConnection::GetCacheInfo() const { return sendQueue ? sendQueue->CacheInfo() : ""; }

std::string TcpServerClientConnection::Status() const {
  std::string out;
  int64_t dis = distime.load();
  corekit::Time connected = GetConnectedTime();
  if (dis != 0) {
    out = corekit::Sprintf("状态:离线(%s), 连接时长:%s", GetDisReason(), utils::DurationStr(TimeOf(dis).Sub(connected)));
  } else {
    out = corekit::Sprintf("状态:在线, 连接时长:%s", utils::DurationStr(corekit::Now().Sub(connected)));
  }
  return out + "," +
         corekit::Sprintf("sendbytes:%s, recvbytes:%s", utils::HumanFilesizeU(SendMonitor->CurrSize.load()),
                          utils::HumanFilesizeU(RecvMonitor->CurrSize.load()));
}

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
