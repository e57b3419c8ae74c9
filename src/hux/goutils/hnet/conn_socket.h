// ConnSocket: one connected TCP socket of this package (its .cc files
// only), with its strand and its writer. Reads run on the strand. Sends
// come from any thread and never wait for the peer: what the socket does
// not take at once waits, in order, for the writer coroutine, which
// flushes it on the strand under the write deadline (send_limits.h).
// Hold it in a shared_ptr; thread rules are on each method.
#pragma once

#include <atomic>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/hnet/asio_socket.h"
#include "hux/goutils/utils/failure_tally.h"
#include "hux/goutils/utils/mem_block_list.h"

namespace hnet {

using Strand = asio::strand<asio::io_context::executor_type>;

struct SendLimits {
  int64_t bound;  // bytes of direct sends waiting; > 0
  corekit::Duration deadline;
};

class ConnSocket : public std::enable_shared_from_this<ConnSocket> {
 public:
  enum class Failure {
    kWrite,         // writing direct-send bytes failed; text: the error
    kQueuedWrite,   // writing queued blocks failed; text: the error
    kSlowConsumer,  // the peer fell behind; text: the whole reason
  };
  // Called outside the socket's lock, on the strand or on a sender's thread.
  struct Hooks {
    std::function<void(int64_t n)> written;
    // The first failure ends the writer; the socket is shut down after it.
    std::function<void(Failure why, const std::string& text)> failed;
  };

  // queue: blocks the owner queues itself (none: no such queue); the
  // writer sends them after the direct sends waiting.
  ConnSocket(tcp::socket socket, Strand strand, SendLimits limits,
             std::shared_ptr<utils::MemBlockSyncList> queue = nullptr);
  ConnSocket(const ConnSocket&) = delete;
  ConnSocket& operator=(const ConnSocket&) = delete;

  // REQUIRES: before the socket is handed to another thread.
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // "ip:port" of the peer.
  const std::string& Peer() const { return peer_; }

  // Any thread. Writes what the socket takes now when no direct send
  // waits, and queues the rest behind those that do: (bytes.size(), none).
  // On a failure (hooks told): (bytes written, the error).
  std::pair<int64_t, corekit::Error> Send(std::string_view bytes);
  // Strand only: writes what the socket takes now when nothing at all is
  // waiting or being written; (bytes written, the error of a failed write,
  // hooks told as kQueuedWrite).
  std::pair<int64_t, corekit::Error> WriteIfIdle(std::string_view bytes);
  // Any thread: the owner's queue has new blocks.
  void Wake();
  // Any thread: shuts the socket down both ways, which ends reads, waits
  // and the writer; what is waiting is dropped.
  void Shutdown();
  // Strand only: ends the writer and closes the socket.
  void Close();
  // Bytes of direct sends not written yet.
  int64_t Backlog() const;

  const Strand strand;
  tcp::socket sock;  // reads on the strand; written only through this class

 private:
  struct Batch;
  enum class Kick { kNone, kStart, kWake };

  static asio::awaitable<void> writeLoop(std::shared_ptr<ConnSocket> self);
  // Fills an empty batch, waiting for work; false once the writer must end.
  asio::awaitable<bool> nextBatch(Batch& b);
  // Waits until the socket takes bytes; false after the deadline (the
  // connection failed) or once the writer must end.
  asio::awaitable<bool> awaitWritable();
  void consumed(Batch& b, size_t n);
  // REQUIRES: mu_ held. Writes without waiting: (count, error).
  std::pair<int64_t, corekit::Error> writeNowLocked(std::string_view bytes);
  // REQUIRES: mu_ held.
  Kick claimWriterLocked();
  void kick(Kick k);
  // REQUIRES: mu_ held.
  void noteBacklogLocked(std::chrono::steady_clock::time_point now);
  std::string slowReason() const;
  void fail(Failure why, const std::string& text);

  const SendLimits limits_;
  const std::shared_ptr<utils::MemBlockSyncList> queue_;
  const int fd_;  // written to from senders' threads under mu_ until closed_
  std::string peer_;
  Hooks hooks_;

  mutable std::mutex mu_;  // guards the fields below up to the strand ones
  std::deque<std::string> pending_;  // direct sends not yet taken by the writer
  int64_t backlog_ = 0;              // pending_ and direct bytes being written
  bool overBound_ = false;           // backlog_ > bound since overSince_
  std::chrono::steady_clock::time_point overSince_;
  bool writing_ = false;  // the writer has work: senders do not write themselves
  bool started_ = false;  // the writer coroutine was started
  bool shut_ = false;
  bool closed_ = false;

  // Strand only.
  asio::steady_timer wake_;      // the idle writer waits on it
  asio::steady_timer deadline_;  // bounds a wait for the socket to take bytes
  uint64_t waitGen_ = 0;         // the wait the deadline belongs to
  std::atomic<bool> slowCut_{false};  // counted among the slow consumers cut
};

// The peers of every TCP client and server cut for falling behind,
// logged once a minute with their count.
utils::FailureTally& SlowConsumerCuts();

}  // namespace hnet
