// WsServiceConn: one open connection of the "net.ws.service" plugin. It is
// the sender of every message the connection publishes on the plugin's
// hub, so subscribed plugins can answer it, subscribe it to channels or
// refuse it. Frames to it are queued on the plugin's executor in the
// group of its session id and written one at a time. Thread-safe.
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
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "hux/plg/plgnet/ws_monitors.h"
#include "platform/httpserver/request.h"

namespace plgnet {

class WsServiceConn : public corekit::Object, public std::enable_shared_from_this<WsServiceConn> {
 public:
  // What a connection needs of its plugin.
  struct Owner {
    std::string plugId;
    utils::MultiGroupTaskPtr workers;
    utils::SubscribeCenterPtr hub;
    WsMonitors monitors;
  };

  WsServiceConn(Owner owner, std::shared_ptr<PrjHttpWs::WsStream> conn, httpserver::Request req);

  const std::string& GetSessionID() const { return sessionid; }
  // One text frame queued: a text as it is, a value tree as its indented
  // JSON, bytes copied; else "未知的发送数据:%v". Empty bytes send nothing.
  // The error of the posting.
  corekit::Error SendV(const std::any& v);
  // None: "没有需要发送的数据"; one value: SendV; more: alternating keys and
  // values of a new value tree.
  corekit::Error SendKVS(const corekit::Args& args);
  // Channels of a list text (",", trimmed, empty items skipped) added to or
  // taken from the connection; how many changed. At most
  // PrjHttpWs::kMaxChannelsPerConn channels are held.
  int64_t SubscribleChannel(std::string_view channels);
  int64_t UnsubscribleChannel(std::string_view channels);
  // The handshake request; none once the connection has ended.
  std::shared_ptr<const httpserver::Request> Request() const;
  // Sends the refusal and closes the connection.
  void RequestDis();

  // The session-id subscription; once, before the reads.
  void SubscribeSession();
  // Drops every subscription of the connection and forgets the stream.
  void End();
  // The deliveries of the hub to this connection.
  utils::SubscribeCallBack DeliveryCallback();
  std::shared_ptr<PrjHttpWs::WsStream> Stream() const;

  const std::string sessionid;
  const std::string remoteAddr;
  utils::GSyncMapGroup channelMap;  // channel -> channel, the session id excluded
  std::atomic<bool> trans_attach_info{false};
  const Owner owner;

 private:
  std::any subscriberID() { return std::any(corekit::ObjectPtr(shared_from_this())); }

  std::atomic<int64_t> channelCount_{0};
  mutable std::mutex mu_;
  std::shared_ptr<PrjHttpWs::WsStream> conn;        // guarded by mu_: none once ended
  std::shared_ptr<const httpserver::Request> req_;  // guarded by mu_
};

using WsServiceConnPtr = std::shared_ptr<WsServiceConn>;

}  // namespace plgnet
