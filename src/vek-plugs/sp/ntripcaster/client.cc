#include "vek-plugs/sp/ntripcaster/client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <any>
#include <boost/asio.hpp>
#include <boost/asio/any_completion_handler.hpp>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/hnet/asio_socket.h"
#include "platform/netio/conn_cap.h"
#include "platform/netio/io_pool.h"
#include "vek-plugs/sp/ntripcaster/caster.h"
#include "vek-plugs/sp/ntripcaster/tcp_listener.h"
#include "vek-plugs/sp/tcpnode/lane.h"

namespace ntripcaster {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using hnet::kAwait;

namespace {

// Why a read ended: the peer's own end is told apart from a fault of the
// network, so that a station's or rover's hang-up reads as what it was.
CloseReason readEndReason(const boost::system::error_code& ec) {
  if (ec == asio::error::eof) return kReasonPeerClosed;
  if (ec == asio::error::connection_reset) return kReasonPeerReset;
  return kReasonReadError;
}

// To a "POST" source: the newer protocol's sources read HTTP replies.
constexpr std::string_view kReplyPostRefused = "HTTP/1.1 501 Not Implemented\r\nConnection: close\r\n\r\n";

constexpr size_t kReadSize = 512;
// A source's reads: whole frames in one read, so that each reaches its
// rovers as one piece.
constexpr size_t kSourceReadSize = 16 << 10;
// Pieces handed to one system call of a flush.
constexpr size_t kGather = 64;
// Received bytes a connection's hooks may lag behind before it stops
// reading.
constexpr size_t kLaneBound = 256 << 10;
// How long a connection that wrote its last reply waits for the peer to
// close first, so that unread input cannot turn the close into a reset
// that loses the reply.
constexpr auto kLinger = std::chrono::seconds(2);

// One coroutine of a strand parked until Wake. The handler is only ever
// constructed in place and moved out by construction: assigning one
// handler object to another recurses without end in this Boost.
class Parker {
 public:
  auto Wait() {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void()>([this](auto h) { h_.emplace(std::move(h)); },
                                                                         asio::use_awaitable);
  }
  // Strand only.
  void Wake(const asio::strand<asio::io_context::executor_type>& strand) {
    if (!h_) return;
    asio::post(strand, [h = asio::any_completion_handler<void()>(std::move(*h_))]() mutable { std::move(h)(); });
    h_.reset();
  }

 private:
  std::optional<asio::any_completion_handler<void()>> h_;
};

}  // namespace

std::string_view CloseReasonText(CloseReason r) {
  static constexpr std::string_view texts[] = {"",           "Closed",       "ParseError",   "ReadError",
                                               "WriteError", "WriteTimeout", "SlowConsumer", "AuthError",
                                               "RequestClose", "PeerClosed", "PeerReset",    "ReadTimeout"};
  auto i = static_cast<size_t>(r);
  return i < std::size(texts) ? texts[i] : std::string_view();
}

const corekit::Error& ErrEOF() {
  static const corekit::Error& err = corekit::NewProcessError("EOF");
  return err;
}

struct Client::Io {
  explicit Io(asio::io_context& ctx) : strand(asio::make_strand(ctx)), sock(strand), headTimer(strand), timer(strand) {}

  static asio::awaitable<void> readLoop(ClientPtr self);
  static asio::awaitable<void> writeLoop(ClientPtr self);
  // Writes the write list, waiting as long as the peer takes; false after
  // a failed write (the reason recorded).
  static asio::awaitable<bool> flush(const ClientPtr& self);
  // Drops the written bytes from the front of the write list.
  void consumed(Client& c, size_t n);
  void stop() {
    boost::system::error_code ignored;
    sock.shutdown(tcp::socket::shutdown_both, ignored);
    sock.cancel(ignored);
    headTimer.cancel();
    writerPark.Wake(strand);
    readPark.Wake(strand);
  }

  asio::strand<asio::io_context::executor_type> strand;
  // Strand only, all below.
  tcp::socket sock;
  asio::steady_timer headTimer;  // the head's deadline, then a source's read timeout
  asio::steady_timer timer;      // a closing reply's deadline, then the linger
  uint64_t timerGen = 0;         // the wait the timer belongs to
  Parker writerPark, readPark;
  std::vector<char> rbuf = std::vector<char>(kReadSize);
  std::unique_ptr<NtripHeadDecoder> reqDec = std::make_unique<NtripHeadDecoder>();
  OutPieces wbs;  // handed to the socket, not yet fully written; from wbHead on
  size_t wbHead = 0;
  bool readDone = false, writeDone = false, finished = false;
};

Client::Client(Token, uint64_t cid, std::shared_ptr<NtripCaster> owner, std::unique_ptr<Io> io, std::string remote)
    : cid(cid),
      fd(io->sock.native_handle()),
      s(std::move(owner)),
      io(std::move(io)),
      lane(std::make_shared<tcpnode::Lane>(kLaneBound)),
      remote(std::move(remote)),
      maxpl(s->Options().MaxPending > 0 ? s->Options().MaxPending : kDefaultMaxPending),
      wdl(s->Options().WriteDeadline > 0 ? s->Options().WriteDeadline : kDefaultWriteDeadline),
      acceptedAt(corekit::SteadyNanos()),
      lastReadAt(acceptedAt) {}

Client::~Client() { s->clientDestroyed(); }

ClientPtr Client::Adopt(uint64_t cid, std::shared_ptr<NtripCaster> owner, int fd) {
  auto io = std::make_unique<Io>(netio::Context());
  boost::system::error_code ec;
  io->sock.assign(tcp::v4(), fd, ec);  // the engine listens on IPv4 only
  if (ec) {
    ::close(fd);
    return nullptr;
  }
  // Flushes first write what the socket takes at once; only the rest waits.
  io->sock.non_blocking(true, ec);
  io->sock.set_option(tcp::no_delay(true), ec);
  std::string remote = hnet::EndpointText(io->sock.remote_endpoint(ec));
  return std::make_shared<Client>(Token{}, cid, std::move(owner), std::move(io), std::move(remote));
}

void Client::Start() {
  std::weak_ptr<Client> weak = weak_from_this();
  lane->SetResume([weak] {
    if (auto self = weak.lock()) asio::post(self->io->strand, [self] { self->io->readPark.Wake(self->io->strand); });
  });
  asio::post(io->strand, [self = shared_from_this()] {
    Io& io = *self->io;
    const corekit::Duration hd = self->s->Options().HeadReadDeadline;
    io.headTimer.expires_after(std::chrono::nanoseconds(hd > 0 ? hd : kDefaultHeadReadDeadline));
    io.headTimer.async_wait([self](const boost::system::error_code& ec) {
      if (!ec && self->GetKind() == kKindNone) self->ReqDis(kReasonParseError);
    });
    asio::co_spawn(io.strand, Io::readLoop(self), hnet::CoroutineEnded);
    asio::co_spawn(io.strand, Io::writeLoop(self), hnet::CoroutineEnded);
  });
}

asio::awaitable<void> Client::Io::readLoop(ClientPtr self) {
  Io& io = *self->io;
  CloseReason end = kReasonReadError;
  for (;;) {
    auto [ec, n] = co_await io.sock.async_read_some(asio::buffer(io.rbuf), kAwait);
    if (ec) {
      end = readEndReason(ec);
      break;
    }
    self->inBytes.fetch_add(static_cast<int64_t>(n));
    self->lastReadAt.store(corekit::SteadyNanos());
    self->onRead(std::string_view(io.rbuf.data(), n));
    // The hooks fall behind: read again once they caught up.
    while (self->lane->Paused() && !io.finished) {
      {
        std::lock_guard lock(self->mu);
        if (self->closing) break;
      }
      co_await io.readPark.Wait();
    }
  }
  {
    std::lock_guard lock(self->mu);
    self->closeLocked(end, false);
  }
  io.stop();
  io.readDone = true;
  self->finishIfDone();
}

void Client::onRead(std::string_view bytes) {
  {
    std::lock_guard lock(mu);
    if (closing) return;
  }
  auto self = shared_from_this();
  if (GetKind() != kKindNone) {
    corekit::Bytes data(bytes);
    // With the lane drained nothing earlier of this connection is still
    // to be handed on, so the tap may take the block here.
    const bool tapped = s->OnNtripDataTap && lane->Drained() && s->OnNtripDataTap(self, data);
    lane->Post(
        [self, data, tapped] {
          if (!tapped && self->s->OnNtripDataTap) self->s->OnNtripDataTap(self, data);
          if (self->s->OnNtripDataRecv) self->s->OnNtripDataRecv(self, data);
        },
        data.size());
    return;
  }
  for (size_t i = 0; i < bytes.size(); i++) {
    NtripDecodeStep st = io->reqDec->InputByte(static_cast<uint8_t>(bytes[i]));
    if (st == kNeedMore) continue;
    if (st == kPostRequest) {
      WriteAndReqDis(kReplyPostRefused, kReasonParseError);
      return;
    }
    auto head = std::make_shared<NtripRequestHead>();
    if (st != kHeadDone || !head->ParseText(io->reqDec->Bytes())) {
      ReqDis(kReasonParseError);
      return;
    }
    kind.store(head->GetRequestKind());
    // Stations keep their part of the port's connections whatever the
    // rovers hold, and the other way round.
    if (!netio::AdmitKind(fd, kind.load() == kKindSource ? netio::ConnKind::kStation : netio::ConnKind::kRover)) {
      s->LogLogin(*this, *head, "连接数已达上限");
      WriteAndReqDis(kReplyBusy, kReasonParseError);
      return;
    }
    io->reqDec.reset();
    io->headTimer.cancel();
    if (kind.load() == kKindClient && !head->Mp.empty()) capSendBuffer();
    {
      std::lock_guard lock(mu);
      this->head = head;
    }
    std::string rest(bytes.substr(i + 1));
    // bytes points into the buffer: resized only once they are copied.
    if (kind.load() == kKindSource) io->rbuf.resize(kSourceReadSize);
    const size_t held = rest.size();
    lane->Post(
        [self, head = HeadPtr(std::move(head)), rest = std::move(rest)] {
          if (self->s->OnNtripAccept) self->s->OnNtripAccept(self, head, rest);
        },
        held);
    return;
  }
}

asio::awaitable<void> Client::Io::writeLoop(ClientPtr self) {
  Io& io = *self->io;
  bool drained = false;
  for (;;) {
    {
      std::unique_lock lock(self->mu);
      if (self->closing && !self->drainClose) break;
      if (self->pbs.empty()) {
        if (self->closing) {
          drained = true;
          break;
        }
        self->writerParked = true;
        lock.unlock();
        co_await io.writerPark.Wait();
        continue;
      }
      for (OutPiece& p : self->pbs) io.wbs.push_back(std::move(p));
      ReleasePieces(self->pbs);
    }
    if (!co_await flush(self)) break;
  }
  if (drained && !io.readDone) {
    // Everything is out: the peer gets the end of the stream, and its
    // close (or the linger) ends the reader.
    boost::system::error_code ignored;
    io.sock.shutdown(tcp::socket::shutdown_send, ignored);
    const uint64_t gen = ++io.timerGen;
    io.timer.expires_after(kLinger);
    io.timer.async_wait([self, gen](const boost::system::error_code& ec) {
      if (!ec && gen == self->io->timerGen) self->io->stop();
    });
  } else {
    io.stop();
  }
  io.writeDone = true;
  self->finishIfDone();
}

asio::awaitable<bool> Client::Io::flush(const ClientPtr& self) {
  Io& io = *self->io;
  std::vector<asio::const_buffer> bufs;
  boost::system::error_code ec;
  while (io.wbHead < io.wbs.size() && !ec) {
    bufs.clear();
    for (size_t i = io.wbHead; i < io.wbs.size() && bufs.size() < kGather; i++) {
      std::string_view v = io.wbs[i].view();
      bufs.push_back(asio::buffer(v.data(), v.size()));
    }
    size_t n = io.sock.write_some(bufs, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      ec = {};
      n = 0;
    }
    if (!ec && n < asio::buffer_size(bufs)) {
      // The rest stays queued until the socket takes it: a stalled peer
      // is bounded by the queue's limit, not by the time one write takes.
      io.consumed(*self, n);
      std::tie(ec) = co_await io.sock.async_wait(tcp::socket::wait_write, kAwait);
      continue;
    }
    io.consumed(*self, n);
  }
  if (ec) {
    {
      std::lock_guard lock(self->mu);
      self->closeLocked(kReasonWriteError, false);
    }
    co_return false;
  }
  co_return true;
}

void Client::Io::consumed(Client& c, size_t n) {
  if (n == 0) return;
  const bool report = static_cast<bool>(c.s->OnNtripDataSend);
  std::vector<corekit::Bytes> written;
  size_t left = n;
  while (left > 0 && wbHead < wbs.size()) {
    OutPiece& p = wbs[wbHead];
    std::string_view v = p.view();
    if (left < v.size()) {
      p.off += left;
      break;
    }
    left -= v.size();
    if (report) written.push_back(p.block ? corekit::Bytes(std::string_view(p.block->data(), p.block->len)) : p.shared);
    p = OutPiece{};
    wbHead++;
  }
  if (wbHead == wbs.size()) {
    ReleasePieces(wbs);
    wbHead = 0;
  }
  {
    std::lock_guard lock(c.mu);
    c.pbl -= static_cast<int64_t>(n);
  }
  c.outBytes.fetch_add(static_cast<int64_t>(n));
  if (!written.empty()) {
    c.lane->Post([self = c.shared_from_this(), written = std::move(written)] {
      for (const corekit::Bytes& b : written) self->s->OnNtripDataSend(self, b);
    });
  }
}

void Client::finishIfDone() {
  if (!io->readDone || !io->writeDone || io->finished) return;
  io->finished = true;
  boost::system::error_code ignored;
  io->sock.close(ignored);
  ++io->timerGen;
  io->timer.cancel();
  io->headTimer.cancel();
  ReleasePieces(io->wbs);
  io->wbHead = 0;
  {
    std::lock_guard lock(mu);
    ReleasePieces(pbs);
    pbl = 0;
  }
  io->reqDec.reset();
  lane->Post([self = shared_from_this()] { self->s->removeClient(self); });
}

void Client::armReadTimeout(corekit::Duration timeout) {
  const corekit::Duration idle = IdleFor();
  if (idle >= timeout) {
    ReqDis(kReasonReadTimeout);
    return;
  }
  io->headTimer.expires_after(std::chrono::nanoseconds(timeout - idle));
  io->headTimer.async_wait([self = shared_from_this(), timeout](const boost::system::error_code& ec) {
    if (!ec && !self->io->finished) self->armReadTimeout(timeout);
  });
}

void Client::WatchSource(const SourceWatch& w) {
  asio::post(io->strand, [self = shared_from_this(), w] {
    Io& io = *self->io;
    if (io.finished) return;
    if (w.KeepAlive > 0) {
      const int secs = static_cast<int>(std::max<corekit::Duration>(w.KeepAlive / corekit::Second, 1));
      const int on = 1, probes = kKeepAliveProbes;
      ::setsockopt(self->fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
      ::setsockopt(self->fd, IPPROTO_TCP, TCP_KEEPIDLE, &secs, sizeof secs);
      ::setsockopt(self->fd, IPPROTO_TCP, TCP_KEEPINTVL, &secs, sizeof secs);
      ::setsockopt(self->fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    }
    if (w.RecvTimeout > 0) self->armReadTimeout(w.RecvTimeout);
  });
}

corekit::Duration Client::KeepAliveIdle() const {
  std::lock_guard lock(mu);
  if (closing) return -1;
  int on = 0, secs = 0;
  socklen_t len = sizeof on;
  if (::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len) != 0) return -1;
  if (!on) return 0;
  len = sizeof secs;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &secs, &len) != 0) return -1;
  return secs * corekit::Second;
}

void Client::capSendBuffer() {
  const int64_t want = s->Options().RoverSendBuffer;
  if (want < 0) return;
  const int bytes = static_cast<int>(want > 0 ? want : kDefaultRoverSendBuffer);
  // A failure leaves the kernel's own sizing, as before.
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

int64_t Client::SendBufferSize() const {
  std::lock_guard lock(mu);
  if (closing) return -1;
  int bytes = 0;
  socklen_t len = sizeof bytes;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, &len) != 0) return -1;
  return bytes;
}

HeadPtr Client::Head() const {
  std::lock_guard lock(mu);
  return head;
}

corekit::Duration Client::Age() const { return corekit::SteadyNanos() - acceptedAt; }

corekit::Duration Client::IdleFor() const { return corekit::SteadyNanos() - lastReadAt.load(); }

bool Client::closeLocked(CloseReason r, bool drainFirst) {
  if (closing) return false;
  closing = true;
  drainClose = drainFirst;
  closeReasonState = r;
  return true;
}

bool Client::takeWakeLocked() {
  if (!writerParked) return false;
  writerParked = false;
  return true;
}

void Client::shutdownOnStrand() {
  asio::post(io->strand, [self = shared_from_this()] { self->io->stop(); });
}

corekit::Error Client::post(Post how, std::string_view bytes, const corekit::Bytes* frame, CloseReason reason) {
  const std::string_view data = frame ? frame->view() : bytes;
  const auto n = static_cast<int64_t>(data.size());
  bool wake = false, cut = false;
  int64_t held = -1;
  {
    std::lock_guard lock(mu);
    if (closing) return ErrEOF();
    if (pbl + n > maxpl) {
      closeLocked(kReasonSlowConsumer, false);
      held = pbl;
    } else {
      // An idle writer means nothing is queued: the socket takes what it
      // can at once, without a hand-over to the I/O threads, and only the
      // rest waits for the writer. The socket stays open while mu is
      // held and closing is not set.
      size_t done = 0;
      if (writerParked && n > 0 && !s->OnNtripDataSend) {
        const ssize_t w = ::send(fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w > 0) {
          done = static_cast<size_t>(w);
          outBytes.fetch_add(w);
        } else if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
          cut = closeLocked(kReasonWriteError, false);
        }
      }
      if (!cut) {
        if (done < data.size()) {
          pbl += n - static_cast<int64_t>(done);
          if (frame) {
            pbs.push_back(OutPiece{nullptr, *frame, done});
          } else {
            Write2Buffers(pbs, data.substr(done));
          }
        }
        if (how == Post::kCopyThenClose) closeLocked(reason, true);
        if (done < data.size() || how == Post::kCopyThenClose) wake = takeWakeLocked();
      }
    }
  }
  if (held >= 0) {
    shutdownOnStrand();
    return corekit::Errorf("slow consumer, pending bytes: %d", held);
  }
  if (cut) {
    shutdownOnStrand();
    return ErrEOF();
  }
  if (wake) {
    asio::post(io->strand, [self = shared_from_this()] { self->io->writerPark.Wake(self->io->strand); });
  }
  if (how == Post::kCopyThenClose) {
    // A peer that does not take its last reply does not hold the
    // connection: the reply has the write deadline to get out.
    asio::post(io->strand, [self = shared_from_this()] {
      Io& io = *self->io;
      // Once the writer is done, the reply is out and the linger runs.
      if (io.writeDone) return;
      const uint64_t gen = ++io.timerGen;
      io.timer.expires_after(std::chrono::nanoseconds(self->wdl));
      io.timer.async_wait([self, gen](const boost::system::error_code& ec) {
        if (!ec && gen == self->io->timerGen) self->io->stop();
      });
    });
  }
  return {};
}

corekit::Error Client::PostBuf(std::string_view bytes) { return post(Post::kCopy, bytes, nullptr, kReasonNone); }

corekit::Error Client::PostBytes(const corekit::Bytes& frame) { return post(Post::kShare, {}, &frame, kReasonNone); }

corekit::Error Client::WriteAndReqDis(std::string_view bytes, CloseReason reason) {
  return post(Post::kCopyThenClose, bytes, nullptr, reason);
}

void Client::ReqDis(CloseReason reason) {
  {
    std::lock_guard lock(mu);
    if (!closeLocked(reason, false)) return;
  }
  shutdownOnStrand();
}

std::string Client::GetCloseReason() const {
  std::lock_guard lock(mu);
  return std::string(CloseReasonText(closeReasonState));
}

int64_t Client::GetPendingBytesSize() const {
  std::lock_guard lock(mu);
  return pbl;
}

std::any Client::GetTag() const {
  std::lock_guard lock(mu);
  return Tag;
}

void Client::SetTag(std::any tag) {
  std::lock_guard lock(mu);
  Tag = std::move(tag);
}

}  // namespace ntripcaster
