// ProjWsCltExPlug, plugin type "net.wsclt.ex": bridges a WebSocket topic
// server to this process through the toolkit's reconnecting topic client.
// SendKVs and DispatchData publish to the server on their topic (queued on
// the default workers, one at a time for this plugin); topic messages from
// the server go to the local subscribers of the topic, each on a task of
// its own; a local subscription makes the client subscribe the topic at
// the server ("wssubtag" 1), the last local unsubscription unsubscribes it.
//
// Configuration and release come one at a time from the registry; every
// other call may come from any thread. Create with
// CreateProjWsCltExPlugFunc.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "hux/MyProj/PrjHttpWs/ws_http_clt.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgnet/ws_loop_thread.h"
#include "hux/plg/plgnet/ws_monitors.h"

namespace plgnet {

class ProjWsCltExPlug : public plgbase::PlgBase,
                        public wrapper::IReloadConf,
                        public utils::IObjectNotify,
                        public plgbase::ISendKVs,
                        public plgbase::IDispatchData,
                        public utils::ISubscribe,
                        public utils::IUnSubscribe,
                        public IHttpStatus,
                        public IHttpDo {
 public:
  ProjWsCltExPlug();
  // Stops the client and waits for its loop.
  ~ProjWsCltExPlug() override;

  // Always succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // 2: configuration (a value tree, else "非法的JSON配置"); 1: release,
  // which stops the client for good.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  // Queued; failures show in the status page only. Always succeeds.
  corekit::Error SendKVs(const std::string& topic, const corekit::Args& values) override;
  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override;
  void SubscribeChannel(const std::string& channel, std::any id, utils::SubscribeCallBack cb) override;
  bool UnsubscribeChannel(const std::string& channel, const std::any& id) override;
  // The client drops its connection and reconnects.
  void BreakConnect();
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;
  HttpResult OnHttpDo(PlgHttpRec& rec) override;

  // The client; none before the first non-empty "url".
  PrjHttpWs::WsHttpCltPtr Client() const;
  int64_t ConnN() const { return conn_n.load(); }

 private:
  void createClient(const std::string& url);
  void publish(const std::string& topic, const corekit::Args& values);
  void stopClient();
  wrapper::SuperValue statusRecord() const;

  std::shared_ptr<utils::SubscribeCenter> ex;  // made by the constructor
  std::atomic<int64_t> conn_n{0};
  std::atomic<int64_t> request_attach{0};
  std::atomic<int64_t> wssubtag{1};
  std::atomic<int64_t> wsclterrcnt{0};

  mutable std::mutex mu_;
  PrjHttpWs::WsHttpCltPtr wsclt;  // guarded by mu_; made once
  std::string lastWarn;           // guarded by mu_
  WsMonitors monitors_;           // guarded by mu_; made once
  WsLoopThread loop_;             // the client's loop; started with it
};

std::pair<std::any, corekit::Error> CreateProjWsCltExPlugFunc(const corekit::Args& args);

}  // namespace plgnet
