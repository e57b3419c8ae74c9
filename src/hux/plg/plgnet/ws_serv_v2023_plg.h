// PlgHttpWsServV2023, plugin type "net.ws.serv.v2023": serves WebSocket
// connections at one path of the shared router and relays JSON text over
// a wildcard-topic hub (levels split by "/", "+" one level, "#" the rest).
// Clients subscribe patterns with the "channels" query or "/cmd"
// commands; every publication of a client is acknowledged with the number
// of subscribers it reached. Plugins publish through SendKVs and
// DispatchData and receive client messages through SubscribeChannel.
//
// The n-th connection's session id is the plugin id followed by n. Frames
// of one connection are handled one at a time on the default workers
// keyed by the connection; writes go through the plugin's executor, one
// group per connection, so a subscriber of its own topic gets its message
// before the acknowledgement. Configuration and close come one at a time
// from the registry; everything else may come from any thread. Create
// with CreatePlgHttpWsServV2023Func.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/subpub/subscribe.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/subscribe_center_caps.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/ws_serve_core.h"
#include "platform/httpserver/request.h"

namespace plgnet {

class PlgHttpWsServV2023 : public plgbase::PlgBase,
                           public wrapper::IReloadConf,
                           public plgbase::ISendKVs,
                           public plgbase::IDispatchData,
                           public utils::ISubscribe,
                           public utils::IUnSubscribe,
                           public plgbase::IStatusRequest {
 public:
  PlgHttpWsServV2023();

  // "serviceurl" moves the service; present and empty removes it. Always
  // succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Rate records removed, executor stopped, path removed, then the base
  // record's close.
  corekit::Error Close() override;
  // One value tree gets "__topic" and goes as its indented JSON; one text
  // goes unchanged; one value of another kind sends nothing; no value or
  // several make a new tree of "__topic" and the alternating keys and
  // values. Always succeeds.
  corekit::Error SendKVs(const std::string& topic, const corekit::Args& values) override;
  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override;
  // The callback gets no sender, the topic, id, the message text and no
  // tag; the hub's subscriber id is id formatted as "%p".
  void SubscribeChannel(const std::string& pattern, std::any id, utils::SubscribeCallBack cb) override;
  bool UnsubscribeChannel(const std::string& pattern, const std::any& id) override;
  // "type" 1 an empty array, 98 the message history, 99 {"now"}; else the
  // index page; no argument: the error "非法的参数".
  std::any DoStatusRequestRequest(const corekit::Args& args) override;

  std::string ServiceURL() const { return core_.path.Get(); }
  // Subscribers of a pattern on the hub.
  int64_t PatternSubscribers(const std::string& pattern) const { return wsex->GetTopicSubCount(pattern); }

 private:
  class Conn;

  void serveConn(std::shared_ptr<PrjHttpWs::WsStream> stream, httpserver::Request req);
  void readNext(const std::shared_ptr<Conn>& c);
  // false ends the connection.
  bool handleFrame(const std::shared_ptr<Conn>& c, const std::string& payload);
  void handleCmd(const std::shared_ptr<Conn>& c, const wrapper::SuperValue& v);

  std::atomic<uint32_t> subsessionid{0};
  const std::shared_ptr<utils::SyncCycleList> msglst;  // nothing records in it
  WsServeCore core_;  // the executor, rate records and service path
  const std::shared_ptr<subpub::Subscribe> wsex = subpub::NewSubscribe();
};

std::pair<std::any, corekit::Error> CreatePlgHttpWsServV2023Func(const corekit::Args& args);

}  // namespace plgnet
