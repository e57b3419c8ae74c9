// PlgHttpWsService, plugin type "net.ws.service": serves WebSocket
// connections at one path of the shared router and relays JSON messages by
// topic between its clients and other plugins. Each connection gets a
// random session id and a channel of that name; clients subscribe further
// channels with the "channels" query of the handshake or with "/cmd"
// commands. A client message is dispatched on the plugin's hub to the
// subscribers of its "__topic" (connections, and plugins subscribed
// through SubscribeChannel) with the connection (WsServiceConn) as sender;
// plugins reach clients through SendKVs and DispatchData.
//
// Frames of one connection are read one at a time and handled on the
// default workers keyed by the connection, so a subscriber that blocks
// never holds an I/O thread; writes go through the plugin's executor, one
// group per connection. Configuration and close come one at a time from
// the registry; everything else may come from any thread. Create with
// CreatePlgHttpWsServiceFunc.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "corekit/args.h"
#include "corekit/error.h"
#include "hux/MyProj/PrjHttpWs/ws_stream.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgnet/ws_serve_core.h"
#include "hux/plg/plgnet/ws_service_conn.h"
#include "platform/httpserver/request.h"

namespace plgnet {

class PlgHttpWsService : public plgbase::PlgBase,
                         public wrapper::IReloadConf,
                         public plgbase::ISendKVs,
                         public plgbase::IDispatchData,
                         public utils::ISubscribe,
                         public utils::IUnSubscribe,
                         public IHttpStatus {
 public:
  PlgHttpWsService() = default;

  // "wsurl", then "serviceurl" (which wins) move the service; present and
  // empty removes it. Always succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Rate records removed, executor stopped, path removed, then the base
  // record's close. Open connections end when their peers leave.
  corekit::Error Close() override;
  // One value tree gets "__topic"; no value or several make a new tree of
  // the alternating keys and values; one value of another kind sends
  // nothing. Always succeeds.
  corekit::Error SendKVs(const std::string& topic, const corekit::Args& values) override;
  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override;
  void SubscribeChannel(const std::string& channel, std::any id, utils::SubscribeCallBack cb) override;
  bool UnsubscribeChannel(const std::string& channel, const std::any& id) override;
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;

  std::string ServiceURL() const;
  int32_t Online() const { return online.load(); }
  // Subscribers of a channel of the hub.
  int64_t ChannelSubscribers(const std::string& channel) const { return ws_ex->ChannelSubscribeCount(channel); }

 private:
  void configServiceURL(const std::string& path);
  void serveConn(std::shared_ptr<PrjHttpWs::WsStream> stream, httpserver::Request req);
  void readNext(const WsServiceConnPtr& c);
  void handleFrame(const WsServiceConnPtr& c, int payloadType, const std::string& payload);
  void handleCmd(const WsServiceConnPtr& c, const wrapper::SuperValue& v);
  void connEnded(const WsServiceConnPtr& c);
  WsServiceConn::Owner connOwner() const;

  std::atomic<int32_t> online{0};
  WsServeCore core_;  // the executor, rate records and service path
  const utils::SubscribeCenterPtr ws_ex = utils::NewSubscribeCenter();
};

std::pair<std::any, corekit::Error> CreatePlgHttpWsServiceFunc(const corekit::Args& args);

}  // namespace plgnet
