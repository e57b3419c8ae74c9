#include "vek-plugs/sp/tcpnode/stream_conn.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <exception>
#include <utility>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "platform/httpserver/heap_trim.h"
#include "platform/netio/io_pool.h"

namespace tcpnode {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// Chunks gathered into one write.
constexpr size_t kWriteBatch = 64;
// Reads (of at most readSize each) handed to the lane as one item.
constexpr size_t kReadBurst = 16;

void coroutineEnded(std::exception_ptr failure) {
  if (failure) corekit::DeferCatchPanic([&] { std::rethrow_exception(failure); });
}

// The node's clock (a test clock moves it).
int64_t steadyNs() { return corekit::SteadyNow().time_since_epoch().count(); }

// The end-of-stream error is "EOF", as everywhere in the system.
std::string errorText(const boost::system::error_code& ec) {
  if (ec == asio::error::eof) return "EOF";
  return ec.message();
}

// How often a paused read loop looks whether its peer hung up.
constexpr auto kPausedLook = std::chrono::milliseconds(500);

// Whether the peer shut its side, also behind data not read yet.
bool peerHungUp(tcp::socket& sock) {
  pollfd p{sock.native_handle(), POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::string endpointText(const tcp::endpoint& ep) {
  const std::string ip = ep.address().to_string();
  return (ep.address().is_v6() ? "[" + ip + "]" : ip) + ":" + std::to_string(ep.port());
}

}  // namespace

struct StreamConn::Io {
  explicit Io(asio::io_context& ctx) : strand(asio::make_strand(ctx)), sock(strand), resume(strand), deadline(strand) {}

  static asio::awaitable<void> readLoop(std::shared_ptr<StreamConn> self);
  static asio::awaitable<void> writeLoop(std::shared_ptr<StreamConn> self);
  // Arms the write deadline of the write that begins now.
  static void armDeadline(const std::shared_ptr<StreamConn>& self);
  // Ends both loops: a write into a full socket waits no longer either.
  void stop() {
    boost::system::error_code ignored;
    sock.shutdown(tcp::socket::shutdown_both, ignored);
    sock.cancel(ignored);
    resume.cancel();
  }

  asio::strand<asio::io_context::executor_type> strand;
  tcp::socket sock;
  // Strand only.
  asio::steady_timer resume;    // a paused read loop waits on it
  asio::steady_timer deadline;  // bounds the write under way
  uint64_t writeGen = 0;        // the write the deadline belongs to
  bool readDone = false;
  bool finished = false;
};

StreamConn::StreamConn(std::unique_ptr<Io> io, std::shared_ptr<Lane> lane, StreamConnOptions opts, Hooks hooks)
    : io(std::move(io)), lane(std::move(lane)), opts(opts), hooks(std::move(hooks)), lastRead(steadyNs()) {}

StreamConn::~StreamConn() = default;

std::shared_ptr<StreamConn> StreamConn::Adopt(int fd, std::shared_ptr<Lane> lane, StreamConnOptions opts,
                                              Hooks hooks) {
  auto io = std::make_unique<Io>(netio::Context());
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  boost::system::error_code ec;
  io->sock.assign(sa.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, ec);
  if (ec) ::close(fd);
  io->sock.set_option(tcp::no_delay(true), ec);
  std::string remote = endpointText(io->sock.remote_endpoint(ec));
  auto c = std::shared_ptr<StreamConn>(new StreamConn(std::move(io), std::move(lane), opts, std::move(hooks)));
  c->remote = std::move(remote);
  return c;
}

void StreamConn::Start() {
  std::weak_ptr<StreamConn> weak = weak_from_this();
  lane->SetResume([weak] {
    if (auto self = weak.lock()) asio::post(self->io->strand, [self] { self->io->resume.cancel(); });
  });
  asio::co_spawn(io->strand, Io::readLoop(shared_from_this()), coroutineEnded);
}

corekit::Bytes StreamConn::chunkOf(std::string& buf, size_t n) const {
  if (opts.exactCopy && n < buf.size()) return corekit::Bytes(std::string(buf.data(), n));
  buf.resize(n);
  return corekit::Bytes(std::move(buf));
}

asio::awaitable<void> StreamConn::Io::readLoop(std::shared_ptr<StreamConn> self) {
  Io& io = *self->io;
  for (;;) {
    std::string buf(self->opts.readSize, '\0');
    auto [ec, n] = co_await io.sock.async_read_some(asio::buffer(buf), kAwait);
    std::vector<corekit::Bytes> chunks;
    size_t total = n;
    if (!ec) {
      self->lastRead.store(steadyNs());
      chunks.push_back(self->chunkOf(buf, n));
    }
    // What the socket holds already is read at once and handed over as one
    // item: one hand-over per burst rather than per read.
    while (!ec && chunks.size() < kReadBurst && io.sock.available(ec) > 0) {
      std::string more(self->opts.readSize, '\0');
      const size_t m = io.sock.read_some(asio::buffer(more), ec);
      if (ec) break;
      chunks.push_back(self->chunkOf(more, m));
      total += m;
    }
    const bool under = chunks.empty() || self->lane->Post(
                                             [self, chunks = std::move(chunks)] {
                                               for (const corekit::Bytes& c : chunks) self->hooks.data(c);
                                             },
                                             total);
    if (ec) {
      {
        std::lock_guard lock(self->mu);
        self->closeLocked(errorText(ec));
      }
      // Ends a write that waits for a peer gone or half gone.
      io.stop();
      break;
    }
    if (under) continue;
    // The subscribers fall behind: read again once they caught up. A peer
    // that hangs up meanwhile is read to its end at once (what it left is
    // bounded by the socket's buffer), or its close would go unseen.
    while (self->lane->Paused() && !self->Disconnected() && !peerHungUp(io.sock)) {
      io.resume.expires_after(kPausedLook);
      co_await io.resume.async_wait(kAwait);
    }
    if (self->Disconnected()) break;
  }
  io.readDone = true;
  self->finishIfDone();
}

void StreamConn::Io::armDeadline(const std::shared_ptr<StreamConn>& self) {
  Io& io = *self->io;
  const uint64_t gen = ++io.writeGen;
  io.deadline.expires_after(std::chrono::nanoseconds(self->opts.writeDeadline));
  io.deadline.async_wait([self, gen](const boost::system::error_code& ec) {
    if (ec || gen != self->io->writeGen) return;
    self->Disconnect(corekit::Sprintf("SlowConsumer:写超时(%s)", self->remote));
  });
}

asio::awaitable<void> StreamConn::Io::writeLoop(std::shared_ptr<StreamConn> self) {
  Io& io = *self->io;
  std::vector<Chunk> batch;
  std::vector<asio::const_buffer> bufs;
  for (;;) {
    batch.clear();
    bufs.clear();
    {
      std::lock_guard lock(self->mu);
      if (self->closed || self->queue.empty()) {
        self->writing = false;
        break;
      }
      while (!self->queue.empty() && batch.size() < kWriteBatch) {
        self->queuedBytes -= self->queue.front().data.size();
        batch.push_back(std::move(self->queue.front()));
        self->queue.pop_front();
      }
    }
    for (const Chunk& c : batch) bufs.push_back(asio::buffer(c.data.data(), c.data.size()));
    armDeadline(self);
    auto [ec, n] = co_await asio::async_write(io.sock, bufs, kAwait);
    ++io.writeGen;
    io.deadline.cancel();
    if (ec) {
      self->Disconnect(corekit::Sprintf("发送数据异常:%s", errorText(ec)));
      std::lock_guard lock(self->mu);
      self->writing = false;
      break;
    }
    if (self->hooks.written && (!self->hooks.wantWritten || self->hooks.wantWritten())) {
      self->lane->Post([self, done = batch] { self->hooks.written(done); });
    }
  }
  self->finishIfDone();
}

bool StreamConn::Send(Chunk c) {
  bool start = false;
  bool cut = false;
  {
    std::lock_guard lock(mu);
    if (closed) return false;
    if (queue.size() >= opts.maxQueuedChunks || queuedBytes + c.data.size() > opts.maxQueuedBytes) {
      cut = closeLocked(corekit::Sprintf("SlowConsumer:发送队列已满(%d块, %dB)", queue.size(), queuedBytes));
    } else {
      queuedBytes += c.data.size();
      queue.push_back(std::move(c));
      start = !writing;
      writing = true;
    }
  }
  if (cut) {
    shutdownOnStrand();
    return false;
  }
  if (start) asio::co_spawn(io->strand, Io::writeLoop(shared_from_this()), coroutineEnded);
  return true;
}

void StreamConn::shutdownOnStrand() {
  // Only the strand touches the socket: it may be closing right now.
  asio::post(io->strand, [self = shared_from_this()] { self->io->stop(); });
}

bool StreamConn::closeLocked(const std::string& why) {
  if (closed) return false;
  closed = true;
  reason = why;
  queue.clear();
  // A slow peer's queue can hold megabytes: have them handed back.
  httpserver::NoteFreed(queuedBytes);
  queuedBytes = 0;
  return true;
}

void StreamConn::Disconnect(const std::string& why) {
  {
    std::lock_guard lock(mu);
    closeLocked(why);
  }
  shutdownOnStrand();
}

bool StreamConn::Disconnected() const {
  std::lock_guard lock(mu);
  return closed;
}

void StreamConn::finishIfDone() {
  std::string why;
  {
    std::lock_guard lock(mu);
    if (!io->readDone || writing || io->finished) return;
    io->finished = true;
    why = reason;
  }
  boost::system::error_code ignored;
  io->sock.shutdown(tcp::socket::shutdown_both, ignored);
  io->sock.close(ignored);
  io->deadline.cancel();
  if (hooks.closed) hooks.closed();
  lane->Post([self = shared_from_this(), why] { self->hooks.ended(why); });
}

}  // namespace tcpnode
