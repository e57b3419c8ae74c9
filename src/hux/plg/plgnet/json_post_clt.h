// The queued JSON posting client "net.http.cache.clt": collects records
// (value trees) that other plugins hand to it, groups them into batches
// {"list": [up to 10 records], "t": seconds} and POSTs each batch to its
// URL, or hands it to its output plugin instead. A batch that fails to
// post stays in the batch cache (at most 5, the oldest dropped) and is
// posted again, oldest first, on the next pass.
//
// SendKVs and the input callback run on any thread; one worker thread of
// the plugin builds and posts the batches; configuration and release run
// on the loading thread. Release stops the worker (queued records and
// cached batches are dropped) and waits for it. Create with make_shared.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/queue_max.h"
#include "hux/goutils/utils/queue_task.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgnet {

class PlgCacheHttpClt : public plgbase::PlgBase,
                        public wrapper::IReloadConf,
                        public utils::IObjectNotify,
                        public plgbase::ISendKVs,
                        public IHttpStatus {
 public:
  static constexpr int64_t kBatchMax = 10;
  static constexpr int64_t kCacheMax = 5;

  // Stops the worker when the plugin was never released.
  ~PlgCacheHttpClt() override;

  // The first call starts the worker. Always succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // One value tree: a copy of it; else {"topic": topic, key: value...}
  // from alternating keys and values (nothing for an odd count). A record
  // the full queue refuses counts in pushfail. "插件尚未进行初始化" before
  // the first configuration; after release nothing is queued.
  corekit::Error SendKVs(const std::string& topic, const corekit::Args& values) override;
  // 2: ReloadConf ("非法的JSON配置" without a value tree); 1: release.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  // The status text, whatever the request asks.
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;

  std::atomic<uint32_t> startflag{0};
  std::atomic<uint32_t> pushfail{0};

 private:
  // One worker pass: a batch of the oldest records, then the cache posted.
  void pass();
  void postCacheAll();
  // true when the batch counts as delivered.
  bool sendOne(const wrapper::SuperValue& batch, const std::string& target);
  bool postOne(const std::string& body, const std::string& target);
  void stopWorker();
  void logWarn(const std::string& text) const;

  mutable std::mutex mu_;
  std::string url;                               // guarded by mu_
  std::shared_ptr<utils::QueueTask> cacheQueue;  // guarded by mu_: made once
  std::shared_ptr<plgbase::InnerEx> output;      // guarded by mu_: OutputEx, none once released
  std::string lastPostData;                      // guarded by mu_
  std::string lastPostResp;                      // guarded by mu_
  corekit::Time lastPostT;                       // guarded by mu_
  std::string lastPostUrl;                       // guarded by mu_
  std::string lastPostInfo;                      // guarded by mu_
  // The worker's own; the count is mirrored for the status page.
  utils::QueueMax postCache;
  std::atomic<int64_t> cacheCount{0};
};

}  // namespace plgnet
