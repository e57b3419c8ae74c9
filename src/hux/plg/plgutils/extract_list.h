// The list extraction plugin "utils.extract.list": reads a list from one
// source (a source plugin's DoRequest "srcPlg", inline "src-json", inline
// "src-txtdata" rows, the SQL query "sql" on "datasource", the JSON file
// "filename-json" or the URL "url", the first configured in that order),
// reshapes each item (fields removed, renamed, missing members filled from
// an item template) and hands the list to the output plugin's ReloadList
// whenever its JSON text differs from the last list handed over. It never
// touches the registry itself. Runs are paced like the list maker's.
//
// Threads: the registry's configuring thread, the runs on the default
// keyed workers, request threads for the status pages and any caller of
// ReloadList. List applications never overlap; the output plugin's
// ReloadList runs on the applying thread.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/inner_plug.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgutils/list_runs.h"
#include "hux/plg/plgutils/list_sources.h"

namespace plgutils {

class PlgExtractList : public plgbase::PlgBase,
                       public wrapper::IReloadConf,
                       public wrapper::IReloadList,
                       public utils::IObjectNotify,
                       public plgnet::IHttpStatus {
 public:
  // Never fails; a source setting that took a new value brings the first
  // run ("load-delay-secs").
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Applies the list now, on the caller's thread; a null list does nothing.
  void ReloadList(const wrapper::SuperValue& list) override;
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;
  // The timer stops, the reload notice and both handles are dropped.
  corekit::Error Close() override;
  std::string String() const { return "PlgExtractList-" + GetPlugID(); }

  // A run: at most once per interval counted from the end of the last.
  void innerDo();
  // The list step: reshapes the items in place and hands the list over
  // when its text changed.
  void innerDoFromJSON(const wrapper::SuperValue& doc);

 private:
  void readSource();
  wrapper::SuperValue statusObject();

  std::atomic<bool> closed_{false};
  std::recursive_mutex applyMu_;  // one application at a time; an output that feeds back re-enters
  std::mutex mu_;
  bool configured = false;                          // guarded by mu_
  ListSources src_;                                 // guarded by mu_
  std::shared_ptr<plgbase::InnerPlug> srcPlg;       // guarded by mu_ (made once)
  std::string srcPlgArgs;                           // guarded by mu_
  std::shared_ptr<plgbase::InnerPlug> outputPlg;    // guarded by mu_ (made once)
  std::string itemRenameFields;                     // guarded by mu_
  std::string itemRemoveFields;                     // guarded by mu_
  wrapper::SuperValue itemTempl;                    // guarded by mu_; replaced, never changed
  std::string lastData;                             // guarded by mu_
  std::shared_ptr<utils::SyncCycleList> msglst = std::make_shared<utils::SyncCycleList>();
  ListRuns runs_;
};

std::pair<std::any, corekit::Error> CreatePlgExtractListFunc(const corekit::Args& args);

}  // namespace plgutils
