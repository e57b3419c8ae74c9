// "utils.app.vars": turns its configuration into named values of the
// process: fixed variables ("vars"), variables fetched one by one from
// URLs ("varsfromurl") and a variable list fetched from one URL
// ("varlst-url", names prefixed by "varlst-prefix"). URL variables and the
// list are fetched again on the plugin's timer
// ("varsfromurl-reload-interval-secs", default 10 s; 0 or less stops it),
// so readers of the named values see new values without a restart. A
// failed fetch keeps the last good value and leaves a message.
//
// Threads: the registry's configuring thread, the timer's thread (both
// fetch and may block on a URL) and request threads for the status pages.
// The variable maps and list fields are guarded by one short lock; fetches
// run outside it.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgutils/interval_thread.h"
#include "hux/plg/plgutils/url_var.h"

namespace plgutils {

class PlgUtilAppVars : public plgbase::PlgBase,
                       public wrapper::IReloadConf,
                       public utils::IObjectNotify,
                       public plgnet::IHttpStatus {
 public:
  ~PlgUtilAppVars() override;
  // Drops the variables of the last configuration and registers the new
  // ones; never fails.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  // Pages 99 (now), 98 (messages), 1 (every named value), 2 (the plugin's
  // own variables) and the index.
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;
  // Stops the timer and drops the fixed and URL variables.
  corekit::Error Close() override;

  // The timer's work: every URL variable, then the list.
  void ReloadFromURLs();

 private:
  // A variable of lst: its text (fixed), its URL item, or a list name.
  struct VarEntry {
    enum Kind { kFixed, kURL, kList } kind = kFixed;
    std::string text;
    std::shared_ptr<VarFromURLItem> item;
  };
  // REQUIRES: mu_ held.
  void cleanLocked();
  void reloadList();
  // REQUIRES: mu_ held.
  void applyListLocked(const std::string& text);
  wrapper::SuperValue varsRows(const std::string& search);
  wrapper::SuperValue registerRows(const std::string& search);

  std::atomic<bool> closed_{false};
  std::mutex mu_;
  bool configured = false;                 // guarded by mu_
  std::map<std::string, VarEntry> lst;     // guarded by mu_
  std::map<std::string, int> lst_varlst;   // guarded by mu_: list name -> seen in the last list text
  std::string varlsturl;                   // guarded by mu_
  std::string varlstprefix;                // guarded by mu_
  std::string varlstval;                   // guarded by mu_
  corekit::Time varlstlastchanged;         // guarded by mu_
  std::shared_ptr<utils::SyncCycleList> msglst = std::make_shared<utils::SyncCycleList>();
  IntervalThread reloadTimer{std::chrono::seconds(10)};
};

std::pair<std::any, corekit::Error> CreatePlgUtilAppVarsFunc(const corekit::Args& args);

}  // namespace plgutils
