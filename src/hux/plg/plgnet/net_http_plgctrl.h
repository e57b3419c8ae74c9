// The control plugin "net.http.plgctrl": owns the listener of the shared
// router, limits every request by a global and a per-path token bucket in
// the router's entry hook, and publishes the control routes (every
// plugin's pages, "/sys/cmd", "/sys/reload", its own status pages). The
// routes have no access check: bind "addr" to a trusted interface.
//
// Several may run: the first holds the control routes; each one's limits
// rule the requests its own listener serves (the newest one's those of
// other plugins' listeners); a closing one removes only the routes it
// registered, which the others then take.
//
// Configured on the host's loading thread; requests run on the server's
// handler threads and read each setting once per use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/httpmux/http_serv.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgnet/listen_state.h"
#include "hux/plg/plgnet/owned_route.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgnet/rate_text.h"
#include "hux/plg/plgnet/request_rec.h"

namespace plgnet {

class NetHttpPlgCtrl : public corekit::Object,
                       public std::enable_shared_from_this<NetHttpPlgCtrl>,
                       public plgbase::IPlugin_SetID,
                       public plgbase::IPlugin_GetPlugID,
                       public plgbase::IPlugin_IsRelease,
                       public utils::IOnCreate,
                       public wrapper::IReloadConf,
                       public IHttpStatus,
                       public corekit::Closer {
 public:
  ~NetHttpPlgCtrl() override;

  void SetPlugID(const std::string& id) override { plugID = id; }
  std::string GetPlugID() const override { return plugID; }
  bool IsRelease() const override { return released.load(); }
  void OnCreate() override;
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  // "/plug/<id>/status": the pages of "/plug/statuslist" for this plugin,
  // so that each control plugin shows its own listener.
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;

  // How long ReloadConf waits for the listener (1 s).
  static corekit::Duration& ReloadWait();

  std::atomic<int32_t> startedflag{0};
  std::atomic<int32_t> blockN{0};
  std::atomic<bool> http_allow_cross_access{true};
  RequestRecTable reqlst;

  std::string Caption() const;
  // Why the listener cannot start; empty while it listens.
  std::string ListenFailure() const { return listen_.Failure(); }
  std::string RateLimitN() const;
  std::string Addr() const;
  corekit::Time StartT() const;

  // The router's entry hook for the requests this one's listener serves
  // (and, while it is the newest live control plugin, those of other
  // listeners): the global, then the per-path bucket; false after a 503
  // reply.
  bool OnEntry(httpserver::ResponseWriter& w, httpserver::Request& r);

  // Route handlers.
  void OnHttPlugService(httpserver::ResponseWriter& w, httpserver::Request& r);
  void OnHttPlugStatus(httpserver::ResponseWriter& w, httpserver::Request& r);
  void OnHttPlugDo(httpserver::ResponseWriter& w, httpserver::Request& r);
  void OnHttPlugChanged(httpserver::ResponseWriter& w, httpserver::Request& r);
  void OnHttpCmd(httpserver::ResponseWriter& w, httpserver::Request& r);
  void OnHttpReload(httpserver::ResponseWriter& w, httpserver::Request& r);
  void OnHttPlugStatusList(httpserver::ResponseWriter& w, httpserver::Request& r);

 private:
  // Registers each control route no other plugin holds; once released,
  // nothing.
  void claimRoutes();
  void startHttpService();
  // Until released, the address differs from configured, or d passed.
  void waitForChange(const std::string& configured, corekit::Duration d);
  void registerPortVars(const std::string& port);
  void configWebRootPath(const std::string& dir);
  void logInfo(const std::string& msg) const;
  void logWarn(const std::string& msg) const;

  std::string plugID;
  std::atomic<bool> released{false};
  mutable std::mutex mu_;
  std::string caption;                        // guarded by mu_
  std::string addr;                           // guarded by mu_
  std::string webrootPath;                    // guarded by mu_
  bool webrootSet = false;                    // guarded by mu_
  corekit::Time startT;                       // guarded by mu_
  std::shared_ptr<httpmux::HttpServ> httpsvr;  // guarded by mu_
  std::string ratelimitN;                     // guarded by mu_
  std::shared_ptr<TokenBucket> rateLimiter;   // guarded by mu_
  bool rateConfigured = false;                // guarded by mu_
  bool ratePerConfigured = false;             // guarded by mu_
  std::condition_variable wake_;  // with mu_: release and address changes
  ListenState listen_;
  std::thread loop_;
  std::mutex routes_mu_;
  std::set<std::string> heldRoutes;  // guarded by routes_mu_: the control routes this one registered
  OwnedRoute webroot_;
};

std::pair<std::any, corekit::Error> CreateNetHttpPlgCtrlFunc(const corekit::Args& args);

// Routes without plugin state: "/plug/warning" and the worker pages.
void RegisterDiagnosticPages();
void RegisterWorkerPages();

// Registers the package's plugin types (the control plugin, the HTTP, TCP
// and WebSocket plugins) and named values.
void Register();

}  // namespace plgnet
