#include "vek-plugs/sp/ntripcaster/client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <any>
#include <boost/asio.hpp>
#include <chrono>
#include <span>
#include <utility>
#include <array>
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

// A read takes whole frames of a source at once, so that each reaches its
// rovers as one piece. The buffer is the I/O thread's, not the
// connection's: a rover that only reads holds none between its reads.
constexpr size_t kReadSize = 16 << 10;
// Pieces handed to one system call of a flush.
constexpr size_t kGather = 64;
// Received bytes a connection's hooks may lag behind before it stops
// reading.
constexpr size_t kLaneBound = 256 << 10;
// How long a connection that wrote its last reply waits for the peer to
// close first, so that unread input cannot turn the close into a reset
// that loses the reply.
constexpr auto kLinger = std::chrono::seconds(2);

// A queue over its limit cuts the connection only when the kernel holds
// the peer's unread bytes too (the socket takes no more): while the socket
// has room the peer reads, and what is queued is a burst the writer has not
// flushed yet, held up to this many times the limit.
constexpr int64_t kUnflushedLimits = 2;

bool socketHasRoom(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
}

char* threadReadBuffer() {
  static thread_local char buf[kReadSize];
  return buf;
}

bool wouldBlock(const boost::system::error_code& ec) {
  return ec == asio::error::would_block || ec == asio::error::try_again;
}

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

// The connection's strand side. Reading and writing are chains of
// handlers rather than two coroutines: a rover that only reads has one
// wait for readability in flight and nothing else, no frames, no buffer.
struct Client::Io {
  explicit Io(asio::io_context& ctx) : strand(asio::make_strand(ctx)), sock(strand), timer(strand) {}

  // One read of what the socket holds, then the next read's turn.
  void readSome(const ClientPtr& self);
  void waitReadable(const ClientPtr& self);
  void endRead(const ClientPtr& self, CloseReason end);
  // Hands the queue to the socket until it is empty (the writer then
  // parks) or the socket is full (a wait for room follows).
  void runWriter(const ClientPtr& self);
  // Writes the write list; false when it waits for room or failed (the
  // reason recorded, the writer ended).
  bool flush(const ClientPtr& self);
  void endWrite(const ClientPtr& self, bool drained);
  // Drops the written bytes from the front of the write list.
  void consumed(Client& c, size_t n);
  // Ends both sides: the socket is shut, and a parked side is told.
  void stop(const ClientPtr& self);
  // The one timer: the head's deadline, a source's read timeout, a last
  // reply's deadline, the linger. Each arming supersedes the last; fn runs
  // only for the arming still current.
  template <typename Fn>
  void arm(corekit::Duration after, Fn fn) {
    const uint64_t gen = ++timerGen;
    timer.expires_after(std::chrono::nanoseconds(after));
    timer.async_wait([this, gen, fn = std::move(fn)](const boost::system::error_code& ec) {
      if (!ec && gen == timerGen) fn();
    });
  }
  void disarm() {
    ++timerGen;
    timer.cancel();
  }

  asio::strand<asio::io_context::executor_type> strand;
  // Strand only, all below.
  tcp::socket sock;
  asio::steady_timer timer;
  uint64_t timerGen = 0;
  std::unique_ptr<NtripHeadDecoder> reqDec = std::make_unique<NtripHeadDecoder>();
  OutPieces wbs;  // handed to the socket, not yet fully written; from wbHead on
  size_t wbHead = 0;
  bool readParked = false;  // the hooks fell behind; the lane's resume reads on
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
    auto self = weak.lock();
    if (!self) return;
    asio::post(self->io->strand, [self] {
      Io& io = *self->io;
      if (!io.readParked) return;
      io.readParked = false;
      io.readSome(self);
    });
  });
  asio::post(io->strand, [self = shared_from_this()] {
    Io& io = *self->io;
    const corekit::Duration hd = self->s->Options().HeadReadDeadline;
    io.arm(hd > 0 ? hd : kDefaultHeadReadDeadline, [self] {
      if (self->GetKind() == kKindNone) self->ReqDis(kReasonParseError);
    });
    io.runWriter(self);
    io.readSome(self);
  });
}

void Client::Io::readSome(const ClientPtr& self) {
  if (readDone) return;
  char* buf = threadReadBuffer();
  boost::system::error_code ec;
  const size_t n = sock.read_some(asio::buffer(buf, kReadSize), ec);
  if (wouldBlock(ec)) {
    waitReadable(self);
    return;
  }
  if (ec) {
    endRead(self, readEndReason(ec));
    return;
  }
  self->inBytes.fetch_add(static_cast<int64_t>(n));
  self->lastReadAt.store(corekit::SteadyNanos());
  self->onRead(std::string_view(buf, n));
  // The hooks fall behind: read again once they caught up (a closing
  // connection reads on, to its end).
  if (self->lane->Paused() && !finished) {
    std::lock_guard lock(self->mu);
    if (!self->closing) {
      readParked = true;
      return;
    }
  }
  // The next read after the strand's other work, as a read of its own.
  asio::post(strand, [self] { self->io->readSome(self); });
}

void Client::Io::waitReadable(const ClientPtr& self) {
  sock.async_wait(tcp::socket::wait_read, [self](const boost::system::error_code& ec) {
    if (ec) {
      self->io->endRead(self, readEndReason(ec));
      return;
    }
    self->io->readSome(self);
  });
}

void Client::Io::endRead(const ClientPtr& self, CloseReason end) {
  if (readDone) return;
  {
    std::lock_guard lock(self->mu);
    self->closeLocked(end, false);
  }
  readDone = true;
  stop(self);
  self->finishIfDone();
}

void Client::Io::stop(const ClientPtr& self) {
  boost::system::error_code ignored;
  sock.shutdown(tcp::socket::shutdown_both, ignored);
  sock.cancel(ignored);
  if (readParked) {
    readParked = false;
    asio::post(strand, [self] { self->io->readSome(self); });
  }
  if (writeDone) return;
  bool wake;
  {
    std::lock_guard lock(self->mu);
    wake = self->takeWakeLocked();
  }
  if (wake) asio::post(strand, [self] { self->io->runWriter(self); });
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
    io->disarm();
    if (kind.load() == kKindClient && !head->Mp.empty()) capSendBuffer();
    {
      std::lock_guard lock(mu);
      this->head = head;
    }
    std::string rest(bytes.substr(i + 1));
    const size_t held = rest.size();
    lane->Post(
        [self, head = HeadPtr(std::move(head)), rest = std::move(rest)] {
          if (self->s->OnNtripAccept) self->s->OnNtripAccept(self, head, rest);
        },
        held);
    return;
  }
}

void Client::Io::runWriter(const ClientPtr& self) {
  for (;;) {
    if (writeDone) return;
    {
      std::unique_lock lock(self->mu);
      if (self->closing && !self->drainClose) {
        lock.unlock();
        endWrite(self, false);
        return;
      }
      if (self->pbs.empty()) {
        if (self->closing) {
          lock.unlock();
          endWrite(self, true);
          return;
        }
        self->writerParked = true;
        return;
      }
      for (OutPiece& p : self->pbs) wbs.push_back(std::move(p));
      ReleasePieces(self->pbs);
    }
    if (!flush(self)) return;
  }
}

void Client::Io::endWrite(const ClientPtr& self, bool drained) {
  if (writeDone) return;
  writeDone = true;
  if (drained && !readDone) {
    // Everything is out: the peer gets the end of the stream, and its
    // close (or the linger) ends the reader.
    boost::system::error_code ignored;
    sock.shutdown(tcp::socket::shutdown_send, ignored);
    arm(std::chrono::nanoseconds(kLinger).count(), [self] { self->io->stop(self); });
  } else {
    stop(self);
  }
  self->finishIfDone();
}

bool Client::Io::flush(const ClientPtr& self) {
  std::array<asio::const_buffer, kGather> bufs;
  boost::system::error_code ec;
  while (wbHead < wbs.size()) {
    size_t k = 0, total = 0;
    for (size_t i = wbHead; i < wbs.size() && k < kGather; i++) {
      std::string_view v = wbs[i].view();
      bufs[k++] = asio::buffer(v.data(), v.size());
      total += v.size();
    }
    size_t n = sock.write_some(std::span<const asio::const_buffer>(bufs.data(), k), ec);
    if (wouldBlock(ec)) {
      ec = {};
      n = 0;
    }
    if (ec) break;
    consumed(*self, n);
    if (n < total) {
      // The rest stays queued until the socket takes it: a stalled peer
      // is bounded by the queue's limit, not by the time one write takes.
      sock.async_wait(tcp::socket::wait_write, [self](const boost::system::error_code& ec) {
        Io& io = *self->io;
        if (ec) {
          {
            std::lock_guard lock(self->mu);
            self->closeLocked(kReasonWriteError, false);
          }
          io.endWrite(self, false);
          return;
        }
        if (io.flush(self)) io.runWriter(self);
      });
      return false;
    }
  }
  if (ec) {
    {
      std::lock_guard lock(self->mu);
      self->closeLocked(kReasonWriteError, false);
    }
    endWrite(self, false);
    return false;
  }
  return true;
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
  io->disarm();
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
  {
    // A closing connection's timer belongs to its last reply or linger.
    std::lock_guard lock(mu);
    if (closing) return;
  }
  const corekit::Duration idle = IdleFor();
  if (idle >= timeout) {
    ReqDis(kReasonReadTimeout);
    return;
  }
  io->arm(timeout - idle, [self = shared_from_this(), timeout] {
    if (!self->io->finished) self->armReadTimeout(timeout);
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
  asio::post(io->strand, [self = shared_from_this()] { self->io->stop(self); });
}

corekit::Error Client::post(Post how, std::string_view bytes, const corekit::Bytes* frame, CloseReason reason) {
  const std::string_view data = frame ? frame->view() : bytes;
  const auto n = static_cast<int64_t>(data.size());
  bool wake = false, cut = false;
  int64_t held = -1;
  {
    std::lock_guard lock(mu);
    if (closing) return ErrEOF();
    if (pbl + n > maxpl && (n > maxpl || pbl + n > kUnflushedLimits * maxpl || !socketHasRoom(fd))) {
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
    asio::post(io->strand, [self = shared_from_this()] { self->io->runWriter(self); });
  }
  if (how == Post::kCopyThenClose) {
    // A peer that does not take its last reply does not hold the
    // connection: the reply has the write deadline to get out.
    asio::post(io->strand, [self = shared_from_this()] {
      Io& io = *self->io;
      // Once the writer is done, the reply is out and the linger runs.
      if (io.writeDone) return;
      io.arm(self->wdl, [self] { self->io->stop(self); });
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
