// The plugin-list maker "utils.plug.maker.mix": reads a list of plugin
// definitions (a source plugin "srcPlg", inline "src-json", inline
// "src-txtdata" rows, the text file "filename-text", the JSON file
// "filename-json", the SQL query "sql" on "datasource" or the URL "url"),
// hands every definition whose text changed to the registry, and closes
// the plugins whose definitions left the list. Runs
// on its interval, on the host's reload notice and from its status page;
// runs never overlap (one run flag, posted runs keyed by the plugin).
//
// The hooks "json-preproc" (the whole list) and "row-proc" (each element)
// are event nodes run with (value tree, bool* flag); a callback that sets
// the flag false refuses the list or skips the element.
//
// The SQL text is the operator's configuration and runs as written.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "corekit/object.h"
#include "corekit/evthub/evthub.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/inner_plug.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plug_list_rules.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgutils/list_runs.h"
#include "hux/plg/plgutils/list_sources.h"

namespace plgutils {

// The named-value placeholders of definition texts, shared with the
// plugin base loader.
using plgbase::innerReplacePlaceholder;

class DbPlglMakerMix : public corekit::Object,
                       public std::enable_shared_from_this<DbPlglMakerMix>,
                       public plgbase::IPlugin_SetID,
                       public plgbase::IPlugin_GetPlugID,
                       public plgbase::IPlugin_IsRelease,
                       public wrapper::IReloadConf,
                       public wrapper::IReloadList,
                       public utils::IObjectNotify,
                       public plgnet::IHttpStatus,
                       public corekit::Closer {
 public:
  ~DbPlglMakerMix() override;
  void SetPlugID(const std::string& id) override { plugID = id; }
  std::string GetPlugID() const override { return plugID; }
  bool IsRelease() const override { return released.load(); }
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  void ReloadList(const wrapper::SuperValue& list) override;
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;
  corekit::Error Close() override;
  std::string String() const { return "DbPlglMakerMix-" + plugID; }

  // A run: at most once per interval counted from the end of the last.
  void innerDo();
  // Applies a list; returns the number of valid definitions.
  int64_t innerDoFromJSON(const wrapper::SuperValue& list);

 private:
  struct plg_info {
    std::string id;
    int8_t loadflag = 0;
    std::string confstr;
    int8_t changedlst = 1;
    corekit::Time uptime;
  };
  // The run behind the gate: the first source that applies.
  void readSource();
  // Holds the node of the name (none for ""), releasing a different one.
  static void holdEvtNode(std::string& heldName, evthub::EvtNodePtr& held, const std::string& name);
  // false when a callback of the node cleared the flag.
  static bool runHook(const evthub::EvtNodePtr& node, const wrapper::SuperValue& v);
  std::string fillTemplate(const std::string& templ, int64_t ver, const wrapper::SuperValue& el) const;
  void releaseHooks();
  // The remote sources: fetch and apply; with saveTo, a list holding a
  // valid definition is also written there.
  // The list file: loaded, or why not (logged when the reason changes).
  void listFileStep(const std::string& file);
  void sqlStep(const std::string& ds, const std::string& query, const std::string& saveTo);
  void urlStep(const std::string& link, const std::string& saveTo);
  void applyFetched(const wrapper::SuperValue& doc, const std::string& saveTo);
  void saveToLocal(plgnet::PlgHttpRec& rec);
  // The list page's rows and the status object, built under the lock.
  wrapper::SuperValue listRows(const std::string& search);
  wrapper::SuperValue statusObject();
  static std::string detailText(const plg_info& info);
  // Loads the stored definition again; the failure reply, empty on success.
  static std::string forceReload(const plg_info& info);
  void LogInfoMessage(const std::string& msg);
  void LogWarnMessage(const std::string& msg);

  std::string plugID;
  std::atomic<bool> released{false};
  std::mutex applyMu_;  // one list application at a time
  std::mutex mu_;
  bool configured = false;                                 // guarded by mu_
  int64_t checkremove_flag = 1;                            // guarded by mu_
  int64_t templ_parse_ver = 0;                             // guarded by mu_
  std::string rowcmdid;                                    // guarded by mu_
  evthub::EvtNodePtr rowcmd;                               // guarded by mu_
  std::string jsonPreprocId;                               // guarded by mu_
  evthub::EvtNodePtr jsonPreprocCmd;                       // guarded by mu_
  std::shared_ptr<plgbase::InnerPlug> srcPlg;              // guarded by mu_ (made once)
  std::string srcPlgArgs;                                  // guarded by mu_
  ListSources src_;                                        // guarded by mu_
  std::string filenameText;                                // guarded by mu_
  std::string conf_templ;                                  // guarded by mu_
  std::string reloadmsg;                                   // guarded by mu_
  std::string listFileProblem;                             // guarded by mu_: why the list file was not loaded
  corekit::Time startuptime;                               // guarded by mu_
  std::map<std::string, plg_info> lstPlg;                  // guarded by mu_
  std::set<std::string> droppedDefs;                       // guarded by mu_: texts the last list dropped
  std::shared_ptr<utils::SyncCycleList> msglst = std::make_shared<utils::SyncCycleList>();
  ListRuns runs_;
};

std::pair<std::any, corekit::Error> CreateDbPlglMakerMixFunc(const corekit::Args& args);
// Registers "utils.plug.maker.mix".
void RegisterPlugMakerMix();

}  // namespace plgutils
