// WsConnEx: one open client connection, with a guard against two writes
// at once and the time of the last frame received. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/MyProj/PrjHttpWs/ws_frame.h"
#include "hux/MyProj/PrjHttpWs/ws_stream.h"

namespace PrjHttpWs {

class WsConnEx {
 public:
  explicit WsConnEx(std::shared_ptr<WsStream> conn) : conn(std::move(conn)) {}

  // One whole frame, waited for. While another write is under way:
  // "发送失败,多线程重入!"; without a connection: "尚未建立连接".
  corekit::Error SendWsMessage(int payloadType, std::string bytes);
  // A ping with an empty payload, the same way.
  corekit::Error SendPingMessage() { return SendWsMessage(kPingMessage, std::string()); }
  // The next data message; every frame that arrives meanwhile (control
  // frames too) counts as received.
  WsMessage ReceiveMessage() { return PrjHttpWs::ReceiveMessage(conn); }
  // Whether more than d has passed since the last frame (or the connect).
  bool CheckTimeOut(corekit::Duration d) const { return conn && conn->SinceLastFrame() > d; }
  void Close() {
    if (conn) conn->Close();
  }
  // The close frame 1001 ("going away") first, bounded by kGoAwayWait.
  void GoAway() {
    if (conn) conn->GoAway(nullptr);
  }

  std::atomic<uint32_t> sendingflag{0};  // 1 while a frame is being written
  const std::shared_ptr<WsStream> conn;
};

}  // namespace PrjHttpWs
