// The part the two HTTP polling clients share: the target URL (file-name
// placeholders replaced), the success count that decides whether the
// check fetches, the check task on the default timing wheel (every 10 s,
// on the wall-clock grid), the last fetched reply for the status pages,
// and the configure and release notices.
//
// Configuration and release run on the loading thread; the check and the
// fetches run on the timing wheel's task threads. Fields are replaced
// whole under a short lock; two fetches of one plugin never overlap (a
// fetch asked for while one runs is skipped). Create with make_shared.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgnet {

class PlgHttpPollBase : public plgbase::PlgBase,
                        public wrapper::IReloadConf,
                        public utils::IObjectNotify,
                        public IHttpStatus {
 public:
  // How often the check runs (10 s; at least 1 s); returns the previous
  // value. Tests shorten it.
  static corekit::Duration ConfigCheckInterval(corekit::Duration d);

  // "url" and "force-reload"; the first call starts the check. Always
  // succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // 2: ReloadConf ("非法的JSON配置" without a value tree); 1: the check
  // ends at its next run.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  // One fetch of the target.
  virtual void Request() = 0;

  std::atomic<uint32_t> startflag{0};

 protected:
  // The settings of the derived client, after the shared ones.
  virtual void reloadMore(const wrapper::SuperValue& conf, bool forced) = 0;
  virtual void onRelease() {}
  // Request, unless one is running.
  void runRequest();
  // url with the file-name placeholders replaced.
  std::string target() const;
  // "request_succ_n", "startflag", "last_request_task_t", "last_resp",
  // "last-resp-t"; the reply's secrets masked.
  wrapper::SuperValue statusObject() const;
  void logInfo(const std::string& text) const;
  void logWarn(const std::string& text) const;

  mutable std::mutex mu_;
  std::string url;                    // guarded by mu_
  std::string lastRequestURL;         // guarded by mu_
  int64_t request_succ_n = 0;         // guarded by mu_
  corekit::Time last_request_task_t;  // guarded by mu_
  std::string last_resp;              // guarded by mu_: URLs in failure texts already masked
  corekit::Time last_resp_t;          // guarded by mu_

 private:
  // One run of the check; false once the check ends.
  bool check();

  std::atomic<bool> requesting{false};
};

}  // namespace plgnet
