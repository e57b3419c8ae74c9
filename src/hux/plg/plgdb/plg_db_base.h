// The named-resource plugin "db.base": publishes named SQL resources of the
// registered datasources on the shared router under its API prefix
// (list, get, update, exupdate, add, del, batchupdate and exec by resource
// id), loads resource definitions from a file, a URL and its
// configuration, and answers status pages and the action "do".
//
// Configuration and release run on the loading thread; requests on the
// HTTP handler threads at the same time, reading the settings through a
// snapshot; queued writes on the default keyed workers. Create with
// make_shared.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/format.h"

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgdb/db_params.h"
#include "hux/plg/plgdb/request_sources.h"
#include "hux/plg/plgdb/db_request.h"
#include "hux/plg/plgnet/owned_route.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgdb {

inline constexpr int64_t kErrRes = 20000;   // resource, key or check
inline constexpr int64_t kErrConf = 503;    // section missing, queue
inline constexpr int64_t kErrDB = 504;      // connection or statement

// (code, error) of an operation; code 0 without error is success.
struct OpResult {
  int64_t code = 0;
  corekit::Error err;
};

class PlgDBBase : public plgbase::PlgBase,
                  public wrapper::IReloadConf,
                  public utils::IObjectNotify,
                  public plgnet::IHttpStatus,
                  public plgnet::IHttpDo {
 public:
  // The settings requests read, as one snapshot.
  struct Settings {
    std::string api_dbhandler;
    std::string Dbup_task_key;
    std::string Default_datasourceid;
    bool Http_allow_cross_access = false;
    int64_t TraceDebug = 0;
    int64_t DefaultMaxPackageRowCount = 3000;
    RequestSources Sources;  // what a request's "__datasource", "__dbname" may name
  };

  ~PlgDBBase() override;

  // Never fails.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // 2: ReloadConf ("非法的JSON配置" without a value tree); 1: release.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  // Pages 99 (settings), 1 (connection cap), 2 (message list), else index.
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;
  // Runs a resource's "$sql" on a datasource in one transaction.
  plgnet::HttpResult OnHttpDo(plgnet::PlgHttpRec& rec) override;

  Settings Snapshot() const;
  std::string GetApiPrefix() const { return Snapshot().api_dbhandler; }

  // --- resources ---
  wrapper::SuperValue GetDBResConf(const std::string& id) const;
  void RegisterDBResItem(const std::string& id, const wrapper::SuperValue& conf);
  // The file's entries under the prefix; with none, one download from the
  // URL a second later. (count, error).
  std::pair<int64_t, corekit::Error> ReloadDBRes();
  std::pair<int64_t, corekit::Error> reloadFromUrl();

  // --- access objects ---
  PrjDBUtils::DAOHelperPtr NewDAOHelper(const std::string& datasourceid) const;
  PrjDBUtils::DAOHelperPtr NewDAOHelperEx(const std::string& datasourceid, const std::string& dbname) const;
  PrjDBUtils::DAOHelperPtr DoNewDAOHelper(const std::string& datasourceid, const std::string& dbname,
                                          PlgDBParam& extra) const;

  template <class... T>
  void PushWarnlist(std::string_view format, T&&... args) {
    pushWarn(corekit::Sprintf(format, std::forward<T>(args)...));
  }

  // --- requests (db_dispatch.cc) ---
  PlgDBRequestPtr NewPlgDBRequest(httpserver::ResponseWriter* w, httpserver::Request* r);
  void OnHttpDBHandler(httpserver::ResponseWriter& w, httpserver::Request& r);
  // Whether a request of the resource routes may change state: every
  // operation but a list or a get.
  bool DBRequestChanges(const httpserver::Request& r) const;
  void InnerDBHandlerEx(std::string_view path, const PlgDBRequestPtr& rec);
  void InnerDBHandler(std::string_view op, const PlgDBRequestPtr& rec);

  // --- extra routes for code that drives the plugin (plg_db_api.cc) ---
  using RequestCallback = std::function<void(const PlgDBRequestPtr& rec)>;
  using DBRequestCallback = std::function<bool(const PlgDBRequestPtr& rec)>;
  // Registers path with h under key, removing the key's earlier path;
  // nothing when the key holds that path already; an empty path only
  // removes.
  void CheckRegisterApi(const std::string& key, const std::string& path, std::shared_ptr<httpserver::Handler> h);
  void CheckRegisterApiEx(const std::string& path, std::shared_ptr<httpserver::Handler> h);
  // Under the API prefix, keyed by uri.
  void CheckRegisterApiURI(const std::string& uri, std::shared_ptr<httpserver::Handler> h);
  // The handler makes a request record and calls OnInitialReqFunc, then cb.
  void CheckRegisterApiURIEx(const std::string& uri, RequestCallback cb);
  // The handler makes a request record for the resource, calls
  // OnBeforeRequestFunc and cb, and on true dispatches the operation path.
  void CheckRegisterDBHandler(const std::string& uri, const std::string& resid, const std::string& op,
                              DBRequestCallback cb);
  // Removes the key's path from the router; the key keeps it.
  void UnRegisterAPI(const std::string& key);

  // --- operations ---
  OpResult DBResQryList(PlgDBQryParam& p);        // db_query.cc
  OpResult DBResUpdateOne(PlgDBUpdateParam& p);   // db_write.cc
  OpResult DBResExUpdateOne(PlgDBUpdateParam& p);
  OpResult DBResInsertOne(PlgDBUpdateParam& p);
  OpResult DBResDelOne(PlgDBUpdateParam& p);
  OpResult DBResBatchUpdate(PlgDBUpdateParam& p);
  OpResult DBResExec(PlgDBExecParam& p);          // db_exec.cc

  // Hooks: empty unless code that drives the plugin sets them before the
  // first configuration.
  std::function<void()> OnFirstRunFunc;
  std::function<void(const wrapper::SuperValue& conf)> OnBeforeReloadConfFunc;
  std::function<void(const wrapper::SuperValue& conf)> OnReloadConfFunc;
  std::function<void(const std::string& prefix)> OnRegisterDBHandlerApiFunc;
  std::function<void(const std::string& prefix)> OnUnRegisterDBHandlerApiFunc;
  std::function<void()> OnReleaseFunc;
  std::function<PrjDBUtils::DAOHelperPtr(const std::string& ds, const std::string& db, PlgDBParam& extra)>
      OnNewDAOHelperFunc;
  std::function<void(PlgDBRequest& rec)> OnInitialReqFunc;
  std::function<void(PlgDBRequest& rec)> OnBeforeRequestFunc;
  std::function<bool(PlgDBQryParam& p)> OnBeforeQryRequestFunc;
  std::function<void(PlgDBUpdateParam& p)> OnBeforeUpdateRequestFunc;
  std::function<void(PlgDBUpdateParam& p, const wrapper::SuperValue& rec, int64_t kind)> OnAfterUpdateFunc;

 private:
  void pushWarn(const std::string& text);
  void innerReloadApiPrefix(const std::string& prefix);
  void OnHttpResReloadHandler(httpserver::ResponseWriter& w);
  void innerRelease();
  // The definition of the request (hook applied) or the 20000 refusal.
  std::pair<wrapper::SuperValue, OpResult> findDefinition(PlgDBParam& p) const;
  // A new access object for the parameters, its connection prepared.
  OpResult prepareDao(PlgDBParam& p) const;
  // Runs op through the write queue (30 s at most; beyond 32 waiting
  // requests a request is refused at once; an op that has not started when
  // its wait ends never runs), or at once without one.
  OpResult runQueued(const std::string& key, const PlgDBRequestPtr& rec, std::function<OpResult()> op);
  // Replies the envelope around rec's reply object.
  void replyResult(PlgDBRequest& rec, const OpResult& r);
  // Write preparation (db_write.cc).
  OpResult checkReadDBRes(PlgDBUpdateParam& p);
  bool innerBeforeUpdate(PlgDBUpdateParam& p);
  // The query styles (db_query.cc).
  OpResult innerQryRes(PlgDBQryParam& p, const wrapper::SuperValue& sel, int64_t type);

  mutable std::mutex mu_;
  Settings settings_;         // guarded by mu_
  std::string dbres_file;     // guarded by mu_
  std::string dbres_url;      // guarded by mu_
  std::string dbres_prefix;   // guarded by mu_
  std::shared_ptr<utils::SyncCycleList> Warnlst;  // made once at the first configuration
  uint8_t firstRunFlag = 0;
  struct ApiURI {
    std::string path;
    std::unique_ptr<plgnet::OwnedRoute> route;
  };
  std::mutex api_mu_;
  std::map<std::string, ApiURI> api_uri_map;  // guarded by api_mu_
  plgnet::OwnedRoute apiRoute_;
  plgnet::OwnedRoute reloadRoute_;
  std::atomic<bool> released_{false};
  std::atomic<int> queueWaiters_{0};  // requests waiting on the write queue
};

}  // namespace plgdb
