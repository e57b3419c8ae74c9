// The remote lending pool adapter "utils.objstorage.adapter": the get,
// ping and release of the lending pool (value request 1, actions 1 and 2)
// carried out at the pool of another process through its HTTP API, so a
// plugin can lend from either with the same calls. Optionally texts in
// the lent data are replaced ("data-repl", one key=value per line,
// without regard to case).
//
// Operators reach the same calls through the control plugin's page
// "/plug/<id>/do" with "op" get, ping or release and the request tree as
// the JSON body.
//
// Callers wait on their own threads, at most 10 s for their call to start;
// the calls run on the adapter's own workers, one session's calls one at
// a time in order, up to 5 sessions side by side.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/strmap.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgutils {

class ObjStorageAdapter : public plgbase::PlgBase,
                          public wrapper::IReloadConf,
                          public utils::IGetValue,
                          public utils::IOperaAction,
                          public plgnet::IHttpStatus,
                          public plgnet::IHttpDo {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  // Code 1 with the request tree: the tree filled by the remote pool, or
  // an error.
  std::any GetValue(int64_t code, const corekit::Args& args) override;
  // 1 ping (the remote verdict lands in the request tree), 2 release
  // (never an error once its arguments are there).
  corekit::Error OperaAction(int64_t code, const corekit::Args& args) override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;
  // The reply: the filled tree with "code" 0, the ping's tree as the
  // remote pool left it, or {"code":-1,"msg":...}.
  plgnet::HttpResult OnHttpDo(plgnet::PlgHttpRec& rec) override;

 private:
  // The reply of one call to the remote API at op ("get", "ping",
  // "release"), run on the workers under the session id.
  std::pair<wrapper::SuperValue, corekit::Error> remoteCall(const std::string& sessionid, const std::string& op,
                                                            const std::string& json);
  std::string baseURL() const;
  void logWarn(const std::string& text);

  std::shared_ptr<utils::SyncCycleList> msglst = std::make_shared<utils::SyncCycleList>();
  mutable std::mutex mu_;
  utils::MultiGroupTaskPtr workers;                  // guarded by mu_ (made once)
  std::string url;                                   // guarded by mu_
  std::string data_repl_raw;                         // guarded by mu_
  std::shared_ptr<const corekit::StrMap> data_repl_map;  // guarded by mu_
};

std::pair<std::any, corekit::Error> CreateObjStorageAdapterPlgFunc(const corekit::Args& args);

}  // namespace plgutils
