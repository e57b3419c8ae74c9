// WsSvrConn: one open connection of a WebSocket topic service. Its frames
// are read one at a time and handled on the I/O thread, or on the default
// keyed workers when the service has relay hooks (which may block); frames
// written to it (deliveries, command replies, echoes) go out whole, in
// order, through the connection's bounded send queue, never blocking the
// writer. Thread-safe.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/PrjHttpWs/ws_stream.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "platform/httpserver/request.h"

namespace PrjHttpWs {

class WsHttpService;

// Topics one connection may hold: a single command must not make the
// subscription centre grow without end.
inline constexpr int64_t kMaxChannelsPerConn = 10000;

class WsSvrConn : public corekit::Object, public std::enable_shared_from_this<WsSvrConn> {
 public:
  // Made by the service for each upgraded connection.
  WsSvrConn(std::weak_ptr<WsHttpService> owner, std::shared_ptr<WsStream> conn, httpserver::Request req);

  // The remote address of the upgrade request ("ip:port").
  const std::string& String() const { return remoteAddr; }
  // The upgrade request; null once the connection has ended.
  std::shared_ptr<const httpserver::Request> Request() const;

  // One text frame: a text as its bytes, a value tree as its indented
  // JSON, bytes as they are; else "未知的发送数据:%v". Queued: the error is
  // the queue's ("尚未建立连接" once ended).
  corekit::Error SendV(const std::any& v);
  // None: "没有需要发送的数据"; one value: SendV; more: alternating keys
  // and values of a new object.
  corekit::Error SendKVS(const corekit::Args& args);

  // Topics of a list text added to (taken from) the connection's
  // subscriptions; returns how many changed. Topics past
  // kMaxChannelsPerConn are not added.
  int64_t SubscribleChannel(std::string_view topics);
  int64_t UnsubscribleChannel(std::string_view topics);

  // "[time]发送数据出现异常:err" of the last failed relay; empty before.
  std::string LastWarning() const;

  utils::GSyncMapGroup channelMap;  // topic -> topic: the subscriptions
  // Set by "request-attach": relayed trees then carry "info"."from-addr".
  std::atomic<bool> trans_attach_info{false};
  const std::string remoteAddr;

 private:
  friend class WsHttpService;

  // On the connection's receive key: the connect hook, then the reads.
  void run();
  void readNext();
  void received(int payloadType, std::string payload, const corekit::Error& err);
  // One delivery of a subscribed topic; false refuses it.
  bool onChannelRecv(const std::any& sender, const std::any& data);
  // Once: subscriptions dropped, the stream closed, the service told.
  void onClose();
  // Closes the stream only; the read in progress then ends the connection.
  void closeStream();
  std::shared_ptr<WsStream> stream() const;
  corekit::Error sendText(std::string bytes, SendDone done);

  const std::weak_ptr<WsHttpService> owner;
  const std::string recvKey_;  // the worker key of this connection's reads
  std::atomic<bool> ended_{false};
  std::atomic<int64_t> channelCount_{0};  // entries of channelMap

  mutable std::mutex mu_;
  std::shared_ptr<WsStream> conn;                   // guarded by mu_: null once ended
  std::shared_ptr<const httpserver::Request> req_;  // guarded by mu_
  std::string lastWarning;                          // guarded by mu_
};

using WsSvrConnPtr = std::shared_ptr<WsSvrConn>;

}  // namespace PrjHttpWs
