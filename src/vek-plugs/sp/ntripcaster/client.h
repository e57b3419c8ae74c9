// Client: one accepted connection of a caster engine (caster.h): a rover,
// a source-table request or a source. Its socket is served on the process
// I/O threads by a reader and a writer on its own strand, chains of
// handlers rather than coroutines: a rover that only reads waits on one
// readiness and holds no buffer;
// the engine's hooks run on the connection's lane of the keyed workers,
// in order and never on an I/O thread, so a hook may block without
// holding any other connection (the data tap alone, which only queues,
// may take a block on the I/O thread).
//
// Output never waits for the peer: posts are queued (copies in pooled
// blocks, shared frames as they are) and the writer sends the queue with
// one gathered write per flush. A peer that stops reading keeps what is
// unwritten queued: only a post that would take the unwritten bytes past
// the queue's limit while the socket takes no more cuts it, as a slow
// consumer, so a short stall costs a rover nothing. While the socket has
// room the peer is reading, and a writer that fell behind (its I/O thread
// busy) may hold up to twice the limit before the cut. The write deadline bounds only a reply the connection
// closes after. Every end of the connection records one close reason, the
// first that occurs.
//
// Thread-safe: posts, closes and reads of the state from any thread.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "vek-plugs/sp/ntripcaster/out_blocks.h"
#include "vek-plugs/sp/ntripcaster/request_head.h"

namespace tcpnode {
class Lane;
}

namespace ntripcaster {

class NtripCaster;

using HeadPtr = std::shared_ptr<const NtripRequestHead>;

enum CloseReason : int8_t {
  kReasonNone = 0,
  kReasonClosed = 1,        // "Closed": ReqDis by a caller
  kReasonParseError = 2,    // "ParseError": a head refused, unreadable, too long or too slow
  kReasonReadError = 3,     // "ReadError": a read failed (the network, a keep-alive unanswered)
  kReasonWriteError = 4,    // "WriteError"
  kReasonWriteTimeout = 5,  // "WriteTimeout": no longer recorded (a stalled flush keeps its bytes); kept for its text
  kReasonSlowConsumer = 6,  // "SlowConsumer": a post past the queue's limit
  kReasonAuthError = 7,     // "AuthError": a login refused
  kReasonRequestClose = 8,  // "RequestClose": after a source table, or a node's disconnect
  kReasonPeerClosed = 9,    // "PeerClosed": the peer ended the connection
  kReasonPeerReset = 10,    // "PeerReset": the peer reset the connection
  kReasonReadTimeout = 11,  // "ReadTimeout": a source silent for its read timeout
};

std::string_view CloseReasonText(CloseReason r);

// The error of a post to a connection that is closing or gone.
const corekit::Error& ErrEOF();

inline constexpr int64_t kDefaultMaxPending = 524288;
inline constexpr corekit::Duration kDefaultWriteDeadline = 100 * corekit::Millisecond;
// A head must be complete this long after the connection was accepted.
inline constexpr corekit::Duration kDefaultHeadReadDeadline = 10 * corekit::Second;
// A rover's kernel send buffer: a second of the busiest stream and more.
inline constexpr int64_t kDefaultRoverSendBuffer = 32 << 10;

// How a source's connection is found dead: nothing read for RecvTimeout,
// or TCP keep-alive probes (the first after KeepAlive without traffic,
// then every KeepAlive, kKeepAliveProbes unanswered) failing. 0 turns
// either off.
struct SourceWatch {
  corekit::Duration RecvTimeout = 300 * corekit::Second;
  corekit::Duration KeepAlive = 30 * corekit::Second;
};
inline constexpr int kKeepAliveProbes = 3;

class Client : public std::enable_shared_from_this<Client> {
 public:
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  uint64_t GetCID() const { return cid; }
  ClientKind GetKind() const { return kind.load(); }
  std::string GetCloseReason() const;
  // "ip:port" of the peer.
  const std::string& RemoteAddr() const { return remote; }
  // Bytes queued and not yet written.
  int64_t GetPendingBytesSize() const;
  int64_t InBytes() const { return inBytes.load(); }
  int64_t OutBytes() const { return outBytes.load(); }
  // The engine that accepted the connection.
  const NtripCaster& Caster() const { return *s; }
  // The parsed head; none before.
  HeadPtr Head() const;
  // Since the connection was accepted.
  corekit::Duration Age() const;
  // Since the last block was received (or the accept).
  corekit::Duration IdleFor() const;
  // The kernel's send buffer of the socket in bytes (as the kernel counts
  // it: twice what was asked for); -1 once the socket is closed.
  int64_t SendBufferSize() const;

  // Queues a copy of the bytes. ErrEOF() when closing; "slow consumer,
  // pending bytes: %d" (the connection is then cut) past the limit (see
  // above).
  corekit::Error PostBuf(std::string_view bytes);
  // Queues a frame shared with other connections, as it is.
  corekit::Error PostBytes(const corekit::Bytes& frame);
  // Queues a copy, then closes with the reason once everything queued is
  // written (or the write failed): a reply is never cut off by its close.
  corekit::Error WriteAndReqDis(std::string_view bytes, CloseReason reason);
  // Closes with the reason unless already closing; what is queued is dropped.
  void ReqDis(CloseReason reason);
  // Watches a source's connection from now on (see SourceWatch): a
  // silent one ends with "ReadTimeout", a dead link with "ReadError".
  void WatchSource(const SourceWatch& w);
  // The socket's keep-alive idle time; 0 while keep-alive is off, -1 once
  // the socket is closed.
  corekit::Duration KeepAliveIdle() const;

  // The session a front end attached; cleared after the close hook.
  std::any GetTag() const;
  void SetTag(std::any tag);

  struct Io;

 private:
  friend class NtripCaster;
  friend struct Io;
  struct Token {};

 public:
  Client(Token, uint64_t cid, std::shared_ptr<NtripCaster> owner, std::unique_ptr<Io> io, std::string remote);

 private:
  // Takes over an accepted descriptor (closed on failure: none).
  static std::shared_ptr<Client> Adopt(uint64_t cid, std::shared_ptr<NtripCaster> owner, int fd);
  // Arms the head deadline and starts both loops.
  void Start();
  // Strand only: the bytes of one read.
  void onRead(std::string_view bytes);
  // A rover's socket: the kernel's send buffer down to the engine's setting.
  void capSendBuffer();
  // Strand only: once both loops have ended, closes the socket and hands
  // the end to the lane.
  void finishIfDone();
  // Strand only: ends a source silent for the timeout, else looks again
  // when it would be.
  void armReadTimeout(corekit::Duration timeout);

  enum class Post { kCopy, kShare, kCopyThenClose };
  corekit::Error post(Post how, std::string_view bytes, const corekit::Bytes* frame, CloseReason reason);
  // REQUIRES: mu held. Records the first reason; true when this call did.
  bool closeLocked(CloseReason r, bool drainFirst);
  // Ends both loops on the strand.
  void shutdownOnStrand();
  // REQUIRES: mu held. The writer is parked and must see new work.
  bool takeWakeLocked();

  const uint64_t cid;
  const int fd;  // the socket's, for writes off the strand (see post)
  const std::shared_ptr<NtripCaster> s;
  const std::unique_ptr<Io> io;
  const std::shared_ptr<tcpnode::Lane> lane;
  const std::string remote;
  const int64_t maxpl;
  const corekit::Duration wdl;
  std::atomic<ClientKind> kind{kKindNone};
  std::atomic<int64_t> inBytes{0}, outBytes{0};
  const int64_t acceptedAt;          // steady ns
  std::atomic<int64_t> lastReadAt;   // steady ns

  mutable std::mutex mu;
  OutPieces pbs;                    // guarded by mu: queued since the last flush began
  int64_t pbl = 0;                  // guarded by mu: queued and unwritten, pending and write lists
  bool closing = false;             // guarded by mu: a reason is recorded; nothing more is queued
  bool drainClose = false;          // guarded by mu: closing waits until the queue is written
  bool writerParked = false;        // guarded by mu
  CloseReason closeReasonState = kReasonNone;  // guarded by mu
  std::any Tag;                     // guarded by mu
  HeadPtr head;                     // guarded by mu
};

using ClientPtr = std::shared_ptr<Client>;

}  // namespace ntripcaster
