// PlgHttpWsServ, plugin type "net.ws.serv": puts one toolkit topic service
// (PrjHttpWs::WsHttpService) on the shared router at "wsurl". The service
// handles the connections itself (subscribe commands, echo, relaying by
// "__topic"); the plugin adds its settings, rate records, a status page
// and the removal of the path on release. It offers nothing to other
// plugins.
//
// Configuration and release come one at a time from the registry; the
// status page may come from any thread. Create with
// CreatePlgHttpWsServFunc.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/PrjHttpWs/ws_http_service.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgnet/cross_access.h"
#include "hux/plg/plgnet/owned_route.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgnet/ws_monitors.h"

namespace plgnet {

class PlgHttpWsServ : public corekit::Object,
                      public plgbase::IPlugin_SetID,
                      public plgbase::IPlugin_GetPlugID,
                      public wrapper::IReloadConf,
                      public utils::IObjectNotify,
                      public IHttpStatus {
 public:
  ~PlgHttpWsServ() override;

  void SetPlugID(const std::string& id) override;
  std::string GetPlugID() const override;
  // Only a non-empty "wsurl" that differs moves the service. Always
  // succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // 2: configuration (a value tree, else "非法的JSON配置"); 1: the path is
  // removed from the router (when this plugin held it).
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;

  // The path served now; empty before one is configured.
  std::string WsURL() const;

 private:
  void release();

  mutable std::mutex mu_;
  PrjHttpWs::WsHttpServicePtr wsservice;  // guarded by mu_; made once
  std::string plugId;                     // guarded by mu_
  std::string wsurl;                      // guarded by mu_
  WsMonitors monitors_;                   // guarded by mu_; handed to the service
  // The service's path, held while no other plugin had it first.
  const std::shared_ptr<OwnedRoute> route_ = std::make_shared<OwnedRoute>();
  const std::shared_ptr<CrossAccess> cross_ = std::make_shared<CrossAccess>();
};

std::pair<std::any, corekit::Error> CreatePlgHttpWsServFunc(const corekit::Args& args);

}  // namespace plgnet
