// Blocking frame calls over a WsStream, for a thread of the caller's that
// owns the connection's reads or writes (the WebSocket clients).
#pragma once

#include <memory>
#include <string>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/MyProj/PrjHttpWs/ws_stream.h"

namespace PrjHttpWs {

// A write not out by then closes the connection.
inline constexpr corekit::Duration kWriteTimeout = 30 * corekit::Second;

struct WsMessage {
  int payloadType = 0;
  std::string payload;
  corekit::Error err;
};

// Writes one whole frame and waits until it is out; the write's error.
// No connection: "尚未建立连接".
corekit::Error SendWsMessage(const std::shared_ptr<WsStream>& conn, int payloadType, std::string bytes);
// Waits for the next data message (whole); a close frame, a read failure,
// a protocol error or the connection's Close end it with an error.
WsMessage ReceiveMessage(const std::shared_ptr<WsStream>& conn);

}  // namespace PrjHttpWs
