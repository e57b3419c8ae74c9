// StreamConn: one connected TCP socket of a node, served on the process
// I/O threads (platform/netio) as a read loop and a writer on the
// connection's strand. Nothing here waits for the peer and no hook runs
// on an I/O thread: what is read goes to the connection's lane (lane.h),
// which runs the hooks in order on the keyed workers; while the lane is
// over its bound the read loop pauses, so a slow subscriber slows only
// this peer. Sends queue shared chunks for the writer, which gathers them
// into one write under a write deadline; a peer that lets the queue pass
// its bound, or a write stall past the deadline, is cut off as a slow
// consumer. The socket is used on the strand only and closed there once
// both loops have ended, so no write can reach a reused descriptor.
//
// Thread-safe. Hold it in a shared_ptr (Adopt).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/time.h"
#include "vek-plugs/sp/tcpnode/lane.h"

namespace tcpnode {

// One piece to write and the text its write is reported with.
struct Chunk {
  corekit::Bytes data;
  std::string tag;
};

struct StreamConnOptions {
  size_t readSize = 4096;  // the most one read takes
  bool exactCopy = true;   // a short read's chunk is a buffer of its own size
  size_t maxQueuedChunks = 2048;
  size_t maxQueuedBytes = 16 << 20;
  corekit::Duration writeDeadline = 10 * corekit::Second;
};

class StreamConn : public std::enable_shared_from_this<StreamConn> {
 public:
  // Run on the lane, in order; ended comes last, once.
  struct Hooks {
    std::function<void(const corekit::Bytes& data)> data;
    // Asked on the strand before a written batch is handed to the lane.
    std::function<bool()> wantWritten;
    std::function<void(const std::vector<Chunk>& written)> written;
    std::function<void(const std::string& reason)> ended;
    // On the strand, once, as the socket is closed: ended may wait long
    // behind a subscriber that falls behind.
    std::function<void()> closed;
  };

  // Takes over a connected descriptor; reading begins with Start.
  static std::shared_ptr<StreamConn> Adopt(int fd, std::shared_ptr<Lane> lane, StreamConnOptions opts, Hooks hooks);
  ~StreamConn();
  StreamConn(const StreamConn&) = delete;
  StreamConn& operator=(const StreamConn&) = delete;

  void Start();
  // Any thread, never waits: false once disconnected, or when the chunk
  // would pass the queue's bound (the connection is then cut off).
  bool Send(Chunk c);
  // The first reason is the one reported; the socket is shut down.
  void Disconnect(const std::string& reason);

  // "ip:port" of the peer.
  const std::string& RemoteAddr() const { return remote; }
  bool Disconnected() const;
  // corekit::SteadyNow() nanoseconds of the last read with data (the
  // adoption before the first).
  int64_t LastReadNs() const { return lastRead.load(); }

  struct Io;

 private:
  StreamConn(std::unique_ptr<Io> io, std::shared_ptr<Lane> lane, StreamConnOptions opts, Hooks hooks);
  friend struct Io;

  // The first n bytes of a read buffer as a chunk (taken over or copied).
  corekit::Bytes chunkOf(std::string& buf, size_t n) const;
  // REQUIRES: mu held. Marks the end of sending; true for the first.
  bool closeLocked(const std::string& reason);
  void shutdownOnStrand();
  // On the strand: closes the socket and reports the end once both loops
  // are done.
  void finishIfDone();

  const std::unique_ptr<Io> io;
  const std::shared_ptr<Lane> lane;
  const StreamConnOptions opts;
  const Hooks hooks;
  std::string remote;
  std::atomic<int64_t> lastRead{0};

  mutable std::mutex mu;
  std::deque<Chunk> queue;  // guarded by mu
  size_t queuedBytes = 0;   // guarded by mu
  bool writing = false;     // guarded by mu: the writer runs or is about to
  bool closed = false;      // guarded by mu: no more sends
  std::string reason;       // guarded by mu
};

using StreamConnPtr = std::shared_ptr<StreamConn>;

}  // namespace tcpnode
