/*
 * Sends bytes to one TCP peer from any thread without blocking the sender. Send writes straight to
 * the socket while no writer is active; what the kernel does not take waits in pending_, and a
 * coroutine on the strand writes it out, followed by blocks from the shared queue. mu_ guards the
 * flags and the backlog, and writing_ decides who may write, which keeps the bytes in order. A
 * peer that stays over its bound past the deadline, or passes four times the bound, is cut.
 * Failures report through fail, which shuts the socket down; Close then releases it.
 */
#include "hux/goutils/hnet/conn_socket.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "corekit/format.h"
#include "platform/httpserver/heap_trim.h"

namespace hnet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kGather = 64;          // buffers handed to one write
constexpr size_t kChunk = 64 * 1024;    // small direct sends share a chunk up to this
// With a bound of 1 MiB, a send that would bring the backlog above 4 MiB cuts the peer without
// waiting for the deadline.
constexpr int64_t kCeilingTimes = 4;    // times the bound: closed at once

corekit::Error WriteError(int errnum) {
  return corekit::NewError("write: " + std::error_code(errnum, std::system_category()).message(), errnum);
}

}  // namespace

// What the writer took for one write: direct-send chunks or queued blocks,
// and how far they went out.
struct ConnSocket::Batch {
  bool direct = false;
  std::vector<std::string> chunks;
  std::vector<utils::MemBlockPtr> blocks;
  std::vector<std::string_view> parts;
  size_t first = 0;   // the first part not fully written
  size_t offset = 0;  // bytes of it written

  bool Empty() const { return first >= parts.size(); }
  void Buffers(std::vector<asio::const_buffer>& out) const {
    out.clear();
    for (size_t i = first; i < parts.size(); i++) {
      // Only the first part can be partly written, so only it starts at offset.
      std::string_view p = parts[i].substr(i == first ? offset : 0);
      out.push_back(asio::buffer(p.data(), p.size()));
    }
  }
  void Consume(size_t n) {
    // With parts of 10 and 20 bytes, n = 15 finishes the first and leaves first = 1, offset = 5.
    // Finishing the last part clears the batch, which hands its blocks back to the pool.
    while (n > 0 && !Empty()) {
      size_t left = parts[first].size() - offset;
      if (n < left) {
        offset += n;
        return;
      }
      n -= left;
      first++;
      offset = 0;
    }
    if (Empty()) Clear();
  }
  void Clear() {
    for (auto& b : blocks) b->Release2Pool();
    chunks.clear();
    blocks.clear();
    parts.clear();
    first = offset = 0;
  }
};

// The timers are built on the member strand, since st has been moved from by then.
ConnSocket::ConnSocket(tcp::socket socket, Strand st, SendLimits limits,
                       std::shared_ptr<utils::MemBlockSyncList> queue)
    : strand(std::move(st)),
      sock(std::move(socket)),
      limits_(limits),
      queue_(std::move(queue)),
      fd_(sock.native_handle()),
      wake_(strand),
      deadline_(strand) {
  boost::system::error_code ec;
  // The peer may already have left; then peer_ keeps its initial value.
  auto peer = sock.remote_endpoint(ec);
  if (!ec) peer_ = EndpointText(peer);
  // Non-blocking mode makes write_some in the writer report would_block instead of holding up the
  // I/O thread.
  sock.non_blocking(true, ec);
  // Small blocks go out at once, as a stream of raw blocks needs.
  sock.set_option(tcp::no_delay(true), ec);
}

// On success the whole size is returned, even if part of it only waits in pending_. On failure the
// count is what the kernel took in this call.
std::pair<int64_t, corekit::Error> ConnSocket::Send(std::string_view bytes) {
  const auto total = static_cast<int64_t>(bytes.size());
  int64_t wrote = 0;
  corekit::Error err;
  bool slow = false;
  Kick k = Kick::kNone;
  {
    std::lock_guard lock(mu_);
    if (shut_ || closed_) return {0, corekit::NewError("use of closed network connection")};
    // The writer goes idle only with nothing pending: while it is not,
    // these bytes go behind what waits.
    if (!writing_) {
      std::tie(wrote, err) = writeNowLocked(bytes);
      bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    if (!err && !bytes.empty()) {
      const auto n = static_cast<int64_t>(bytes.size());
      // Refused as a whole: with a bound of 1,000,000 and 3,900,000 waiting, another 200,000
      // passes 4,000,000 and none of it is queued.
      if (backlog_ + n > kCeilingTimes * limits_.bound) {
        slow = true;
      } else {
        // 60,000 bytes waiting take 5,000 more (65,000 of 65,536), but 6,000 start a new chunk. A
        // remainder above the limit gets a chunk of its own.
        if (!pending_.empty() && pending_.back().size() + bytes.size() <= kChunk) {
          pending_.back().append(bytes);
        } else {
          pending_.emplace_back(bytes);
        }
        backlog_ += n;
        noteBacklogLocked(Clock::now());
        k = claimWriterLocked();
      }
    }
  }
  // From here on mu_ is free, as it must be: fail and slowReason lock it themselves.
  if (wrote > 0 && hooks_.written) hooks_.written(wrote);
  if (err) {
    fail(Failure::kWrite, err.Error());
    return {wrote, err};
  }
  if (slow) {
    std::string reason = slowReason();
    fail(Failure::kSlowConsumer, reason);
    return {wrote, corekit::NewError(reason)};
  }
  kick(k);
  return {total, corekit::Error()};
}

std::pair<int64_t, corekit::Error> ConnSocket::WriteIfIdle(std::string_view bytes) {
  int64_t wrote = 0;
  corekit::Error err;
  {
    std::lock_guard lock(mu_);
    // Returns 0 without an error when the connection is ending or something else is waiting, so
    // that these bytes do not overtake queued blocks. Bytes not written are neither kept nor
    // queued here; the count tells the caller what is left.
    if (shut_ || closed_ || writing_ || (queue_ && queue_->Count() > 0)) return {0, corekit::Error()};
    std::tie(wrote, err) = writeNowLocked(bytes);
  }
  if (wrote > 0 && hooks_.written) hooks_.written(wrote);
  if (err) fail(Failure::kQueuedWrite, err.Error());
  return {wrote, err};
}

void ConnSocket::Wake() {
  Kick k;
  {
    std::lock_guard lock(mu_);
    if (shut_ || closed_) return;
    // Gets the writer going for blocks in queue_; if it is already active, it finds them itself
    // before going idle.
    k = claimWriterLocked();
  }
  kick(k);
}

void ConnSocket::Shutdown() {
  std::lock_guard lock(mu_);
  // After Close the descriptor number may belong to another connection, so closed_ is checked
  // before it is used. The descriptor itself stays open until Close.
  if (shut_ || closed_) return;
  shut_ = true;
  ::shutdown(fd_, SHUT_RDWR);
}

void ConnSocket::Close() {
  int64_t dropped = 0;
  {
    std::lock_guard lock(mu_);
    // Set under mu_ before the socket closes: whoever holds mu_ and sees closed_ false can rely on
    // fd_. The timers and sock below are not covered by mu_ and are used by the writer on the
    // strand, so Close belongs there too.
    closed_ = true;
    dropped = backlog_;
    pending_.clear();
    backlog_ = 0;
    overBound_ = false;
  }
  // A slow peer's queue can hold megabytes: have them handed back.
  httpserver::NoteFreed(static_cast<size_t>(dropped));
  // A deadline handler that has already expired but not yet run sees a changed number and does
  // nothing. Cancelling wake_ lets an idle writer notice closed_ and end.
  waitGen_++;
  deadline_.cancel();
  wake_.cancel();
  boost::system::error_code ignored;
  sock.close(ignored);
}

int64_t ConnSocket::Backlog() const {
  std::lock_guard lock(mu_);
  return backlog_;
}

// Call with mu_ held and writing_ false, or the bytes would mix with the writer's. A full kernel
// buffer is no error: the count is then short and the rest is up to the caller.
std::pair<int64_t, corekit::Error> ConnSocket::writeNowLocked(std::string_view bytes) {
  int64_t wrote = 0;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a departed peer into EPIPE instead of a SIGPIPE that could end
    // the process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      wrote += n;
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return {wrote, WriteError(n < 0 ? errno : EPIPE)};
  }
  return {wrote, corekit::Error()};
}

ConnSocket::Kick ConnSocket::claimWriterLocked() {
  // Whoever gets kStart or kWake has to pass it to kick after unlocking. writing_ is already true
  // by then, so without the kick nobody would write again.
  if (writing_) return Kick::kNone;
  writing_ = true;
  if (started_) return Kick::kWake;
  started_ = true;
  return Kick::kStart;
}

// Posted, never run on the caller's stack: a sender may be another
// connection's callback.
void ConnSocket::kick(Kick k) {
  if (k == Kick::kNone) return;
  // The posted work shares ownership, so the object has to be held by a shared_ptr and lives until
  // that work has run.
  auto self = shared_from_this();
  if (k == Kick::kStart) {
    asio::post(strand, [self] { asio::co_spawn(self->strand, writeLoop(self), CoroutineEnded); });
  } else {
    asio::post(strand, [self] { self->wake_.cancel(); });
  }
}

void ConnSocket::noteBacklogLocked(Clock::time_point now) {
  // The time is taken only on crossing the bound. With a bound of 100, reaching 120 sets
  // overSince_, growing to 150 keeps it, and falling back to 100 clears it.
  if (backlog_ <= limits_.bound) {
    overBound_ = false;
  } else if (!overBound_) {
    overBound_ = true;
    overSince_ = now;
  }
}

std::string ConnSocket::slowReason() const {
  // Backlog locks mu_, so this must not be called with it held. The sum covers direct bytes and
  // queued blocks.
  int64_t waiting = Backlog() + (queue_ ? queue_->Size() : 0);
  return corekit::Sprintf("[%s]接收过慢, 发送积压%d字节, 请求断开连接", peer_, waiting);
}

void ConnSocket::fail(Failure why, const std::string& text) {
  // Peers cut for falling behind answer nobody: one line a minute, with
  // how many, shows them without a line per cut.
  if (why == Failure::kSlowConsumer && !slowCut_.exchange(true)) SlowConsumerCuts().Note("slow", text);
  if (hooks_.failed) hooks_.failed(why, text);
  Shutdown();
}

utils::FailureTally& SlowConsumerCuts() {
  // Allocated once and never deleted, so it can still be used while static objects are destroyed
  // at exit.
  static utils::FailureTally& t = *new utils::FailureTally("", "tcp");
  return t;
}

asio::awaitable<void> ConnSocket::writeLoop(std::shared_ptr<ConnSocket> self) {
  // self lives in the coroutine's frame and keeps the connection alive as long as the loop runs.
  ConnSocket& s = *self;
  Batch b;
  std::vector<asio::const_buffer> buffers;
  while (co_await s.nextBatch(b)) {
    b.Buffers(buffers);
    boost::system::error_code ec;
    // Written without mu_: writing_ is true here, which keeps Send and WriteIfIdle off the socket.
    size_t n = s.sock.write_some(buffers, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      if (!co_await s.awaitWritable()) break;
      // The batch is not empty, so nextBatch hands back the same one, from the byte it had
      // reached.
      continue;
    }
    if (ec) {
      s.fail(b.direct ? Failure::kWrite : Failure::kQueuedWrite, "write: " + ec.message());
      break;
    }
    s.consumed(b, n);
  }
  // Blocks not fully sent still go back to the pool. writing_ stays true after a break, so no
  // later sender takes over.
  b.Clear();
}

// Direct sends go first: they were meant to go out at once.
asio::awaitable<bool> ConnSocket::nextBatch(Batch& b) {
  while (true) {
    {
      std::lock_guard lock(mu_);
      if (shut_ || closed_) co_return false;
      if (!b.Empty()) co_return true;
      if (!pending_.empty()) {
        b.direct = true;
        while (!pending_.empty() && b.chunks.size() < kGather) {
          // The bytes still count in backlog_ until consumed deducts them, so the bound covers
          // what is being written as well.
          b.chunks.push_back(std::move(pending_.front()));
          pending_.pop_front();
        }
        // The views are taken only after the last chunk is in: a growing vector moves its strings,
        // and short ones keep their bytes inside the object.
        b.parts.assign(b.chunks.begin(), b.chunks.end());
        co_return true;
      }
      b.direct = false;
      for (utils::MemBlockPtr block; queue_ && b.blocks.size() < kGather && (block = queue_->PopMemBlock());) {
        b.parts.push_back(block->GetBytes());
        b.blocks.push_back(std::move(block));
      }
      if (!b.Empty()) co_return true;
      // A sender that finds the writer idle wakes it (claimWriterLocked);
      // the wait below starts before that wake-up can run on the strand.
      writing_ = false;
    }
    // This timer never expires by itself; only a cancel from kick or Close ends the wait.
    wake_.expires_at(asio::steady_timer::time_point::max());
    co_await wake_.async_wait(kAwait);
  }
}

asio::awaitable<bool> ConnSocket::awaitWritable() {
  auto wait = std::chrono::nanoseconds(limits_.deadline);
  {
    std::lock_guard lock(mu_);
    // Time already spent over the bound counts: with a deadline of 10 s and 7 s over, 3 s are
    // left. At 0 or less the peer is cut without waiting.
    if (overBound_) wait = std::min(wait, overSince_ + wait - Clock::now());
  }
  if (wait.count() <= 0) {
    fail(Failure::kSlowConsumer, slowReason());
    co_return false;
  }
  // The number ties the handler to this wait. If the timer expired just as the socket became
  // writable, its handler may still be queued without an error, and the changed number keeps it
  // from cutting the peer.
  uint64_t gen = ++waitGen_;
  deadline_.expires_after(wait);
  deadline_.async_wait([self = shared_from_this(), gen](const boost::system::error_code& ec) {
    if (!ec && self->waitGen_ == gen) self->fail(Failure::kSlowConsumer, self->slowReason());
  });
  auto [ec] = co_await sock.async_wait(tcp::socket::wait_write, kAwait);
  waitGen_++;
  deadline_.cancel();
  if (ec) co_return false;
  // A shut-down socket also becomes writable, so the flags decide whether to go on.
  std::lock_guard lock(mu_);
  co_return !shut_ && !closed_;
}

void ConnSocket::consumed(Batch& b, size_t n) {
  const bool direct = b.direct;
  b.Consume(n);
  bool slow = false;
  {
    std::lock_guard lock(mu_);
    Clock::time_point now = Clock::now();
    // Only direct bytes are part of backlog_; queued blocks are accounted for by queue_.
    if (direct) {
      backlog_ -= static_cast<int64_t>(n);
      noteBacklogLocked(now);
    }
    // Checked after successful writes too, so a peer that keeps taking a little but stays over the
    // bound for the whole deadline is also cut.
    slow = overBound_ && now - overSince_ >= std::chrono::nanoseconds(limits_.deadline);
  }
  if (hooks_.written) hooks_.written(static_cast<int64_t>(n));
  if (slow) fail(Failure::kSlowConsumer, slowReason());
}

}  // namespace hnet
