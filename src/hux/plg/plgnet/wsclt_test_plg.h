// ProjWsCltTestPlug, plugin type "net.wsclt.test": puts load on a
// WebSocket topic server. Each test starts a number of toolkit topic
// clients; each subscribes one random topic of a shared list and keeps
// publishing random texts on random topics of the list until the test
// duration has passed. Tests start from the configuration member "do" or
// the HTTP action; counters and rates of all test clients show on the
// status page.
//
// The load is bounded: at most kMaxWsTestClients clients of the plugin run
// at once and each pauses at least kMinWsTestPauseMs between messages.
//
// Configuration and release come one at a time from the registry; the
// HTTP calls may come from any thread. Dropping the plugin stops and joins
// its test clients. Create with CreateProjWsCltTestPlugFunc.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgnet/ws_monitors.h"

namespace plgnet {

inline constexpr int64_t kMaxWsTestClients = 1000;
inline constexpr int64_t kMinWsTestPauseMs = 10;

// The parameters of one test, with their defaults.
struct WsTestParams {
  std::string url;  // used when the plugin has no "url"
  int64_t clientN = 100;
  int64_t topicN = 100;
  int64_t dataN = 1024;
  int64_t secs = 60;
  int64_t sleepMs = 100;
};

class ProjWsCltTestPlug : public plgbase::PlgBase,
                          public wrapper::IReloadConf,
                          public utils::IObjectNotify,
                          public IHttpStatus,
                          public IHttpDo {
 public:
  ProjWsCltTestPlug();
  ~ProjWsCltTestPlug() override;

  // The result of the test of "do", else success.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // 2: configuration (a value tree, else "非法的JSON配置"); 1: the release
  // flag only, running tests go on.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;
  HttpResult OnHttpDo(PlgHttpRec& rec) override;

  // "缺少url" without any url; parameters out of their bounds and a load
  // past kMaxWsTestClients are refused.
  corekit::Error StartTest(const WsTestParams& p);

  int32_t OnlineN() const { return online_n.load(); }
  int32_t StartN() const { return start_n.load(); }
  int32_t StopN() const { return stop_n.load(); }

 private:
  class TestClient;

  void startClient(const std::string& url, const std::shared_ptr<const std::vector<std::string>>& topics,
                   const WsTestParams& p);
  // Joins the clients whose threads have ended; the live count.
  int64_t reap();

  std::atomic<int32_t> online_n{0};
  std::atomic<int32_t> start_n{0};
  std::atomic<int32_t> stop_n{0};
  std::atomic<int64_t> test_dura{0};  // corekit::Duration of the last test

  mutable std::mutex mu_;
  std::string url;                                    // guarded by mu_
  WsMonitors monitors_;                               // guarded by mu_; made once
  std::vector<std::shared_ptr<TestClient>> clients_;  // guarded by mu_
};

std::pair<std::any, corekit::Error> CreateProjWsCltTestPlugFunc(const corekit::Args& args);

}  // namespace plgnet
