// WsStream: one open WebSocket connection (either side) on the process's
// network I/O context. Frames to send wait in a bounded queue and leave
// whole, one at a time, so writers on several threads never interleave;
// reads hand over one whole data message each, with pings answered and
// pongs skipped on the way. Thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"

namespace PrjHttpWs {

// Payload types of the frames a caller sends and receives.
inline constexpr int kTextMessage = 1;
inline constexpr int kBinaryMessage = 2;
inline constexpr int kPingMessage = 9;

// A longer incoming message ends the connection (close code 1009).
inline constexpr size_t kMaxMessageBytes = 4 << 20;
// A message, from its first bytes, must arrive whole within the grace and
// a second for every kMinMessageRate bytes of it, however its bytes
// trickle; a slower one ends the connection (close code 1008, "message
// too slow").
inline constexpr corekit::Duration kMessageGrace = 10 * corekit::Second;
inline constexpr int64_t kMinMessageRate = 1024;
// A connection whose unsent frames would pass this many bytes is closed:
// a peer that does not read must not hold the process's memory.
inline constexpr size_t kMaxQueuedBytes = 16 << 20;

// Completions run on an I/O thread and often hand their error on to other
// threads: each gets its own copy, never a reference into the stream or
// into storage a close or the process's exit may free.
using SendDone = std::function<void(corekit::Error err)>;
using ReceiveDone = std::function<void(int payloadType, std::string payload, corekit::Error err)>;

class WsStream {
 public:
  virtual ~WsStream() = default;

  // Queues one frame: text, binary, or a ping (its payload is dropped).
  // done, when given, runs on an I/O thread once the frame is out or has
  // failed (also when the stream closes first). Fails at once, without
  // done, on a closed stream and when the queue is full; a full queue
  // closes the stream.
  virtual corekit::Error Send(int payloadType, std::string bytes, SendDone done) = 0;
  // Reads the next data message; done runs on an I/O thread. A close
  // frame, a read failure or Close ends it with an error.
  // REQUIRES: no other receive in progress.
  virtual void AsyncReceive(ReceiveDone done) = 0;
  // Closes the connection; the receive in progress and the queued frames
  // fail. Further calls do nothing.
  virtual void Close() = 0;
  // Closes the connection as the server goes: queued frames are dropped
  // and a close frame with code 1001 ("going away") gets kGoAwayWait to
  // leave and be answered; then the connection closes whatever the peer
  // does. done, when given, runs on an I/O thread once it is closed (at
  // once on a closed stream).
  virtual void GoAway(std::function<void()> done) = 0;
  virtual bool Closed() const = 0;
  // Time since the connection opened or the last frame bytes (control
  // frames too) arrived, whichever is later.
  virtual corekit::Duration SinceLastFrame() const = 0;
};

// How long a going-away close may take: a peer that does not read must
// not hold a shut-down.
inline constexpr corekit::Duration kGoAwayWait = corekit::Second;

// GoAway on every stream, waiting (a little longer than kGoAwayWait at
// most) until all are closed. Not from an I/O thread.
void GoAwayAll(const std::vector<std::shared_ptr<WsStream>>& streams);

// The error of a send on a closed stream: "尚未建立连接".
const corekit::Error& ErrNotConnected();

}  // namespace PrjHttpWs
