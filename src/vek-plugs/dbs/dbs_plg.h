// The URI endpoint plugin "plgs.dbs": publishes its configured URIs on the
// shared router under its API prefix, each answered by a handler object
// ("dbs.handle.<name>") or a published function ("dbs.type.<name>"), and
// owns the loader of SQL files. It removes only the routes it registered.
//
// Configuration and Close run on the loading thread; requests on the HTTP
// handler threads at the same time. Create with make_shared.
#pragma once

#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/format.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgdb/request_sources.h"
#include "hux/plg/plgnet/inner_http.h"
#include "hux/plg/plgnet/owned_route.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "vek-plugs/dbs/sql_files.h"
#include "vek-plugs/dbs/uri_task.h"

namespace dbs {

// One configured URI. Reconfigured on the loading thread; requests read
// its handler, function and configuration through Snapshot.
class DbsUriItem : public std::enable_shared_from_this<DbsUriItem> {
 public:
  struct Target {
    std::shared_ptr<DbsHandleIntf> handle;
    DbsFunc fn;
    wrapper::SuperValue conf;
    std::shared_ptr<DbsPlg> owner;
  };

  DbsUriItem(std::string uri, const std::shared_ptr<DbsPlg>& owner) : uri(std::move(uri)), owner_(owner) {}
  void ReloadConf(const wrapper::SuperValue& conf);
  void onHandle(PrjHttpUtils::HttpRec& rec);
  // Removes the route when this item registered it.
  void CheckUnRegister();
  // CheckUnRegister, closes the handler, forgets the configuration.
  void Close();
  Target Snapshot() const;
  wrapper::SuperValue Conf() const { return Snapshot().conf; }

  const std::string uri;
  int loadflag = 0;  // loading thread only

 private:
  void serve(httpserver::ResponseWriter& w, httpserver::Request& r);

  std::weak_ptr<DbsPlg> owner_;
  mutable std::mutex mu_;
  wrapper::SuperValue conf;              // guarded by mu_
  std::string handle_fntype;             // loading thread only
  DbsFunc handle_fn;                     // guarded by mu_
  std::string handle_type;               // loading thread only
  std::shared_ptr<DbsHandleIntf> handle;  // guarded by mu_
  plgnet::OwnedRoute route_;
};

class DbsPlg : public plgbase::PlgBase, public wrapper::IReloadConf, public plgnet::IHttpStatus {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;
  std::pair<std::string, corekit::Error> GetSQL(const std::string& type, const std::string& name);

  void ReloadList(const wrapper::SuperValue& list);
  void UnRegisterUriList();
  void UnloadUriList();

  template <class... T>
  void LogWarnMessage(int64_t lvl, std::string_view format, T&&... args) {
    logMessage(true, lvl, corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void LogInfoMessage(int64_t lvl, std::string_view format, T&&... args) {
    logMessage(false, lvl, corekit::Sprintf(format, std::forward<T>(args)...));
  }

  std::string DefaultDatasource() const;
  // Rows a query handler answers at most ("max-rows", 20000; 0 none).
  int64_t MaxRows() const { return maxRows_.load(); }
  // Bytes a handler's answer may have at most ("max-reply-bytes", 4 MiB).
  int64_t MaxReplyBytes() const { return maxReply_.load(); }
  // What a request may name beyond a handler's own datasource
  // ("request-datasources"; none by default).
  plgdb::RequestSources Sources() const;
  std::shared_ptr<plgnet::InnerHttp> Http() const { return innerHttp; }
  // The full path of a URI: the API prefix, then uri with a leading "/".
  std::string PathOf(const std::string& uri) const;

 private:
  void logMessage(bool warn, int64_t lvl, const std::string& text);
  std::shared_ptr<DbsPlg> self();

  std::shared_ptr<plgnet::InnerHttp> innerHttp;  // made at the first configuration
  mutable std::mutex mu_;
  std::string defaultdatasource;                 // guarded by mu_
  plgdb::RequestSources sources_;                // guarded by mu_
  std::atomic<int64_t> maxRows_{20000};
  std::atomic<int64_t> maxReply_{4 << 20};
  std::shared_ptr<utils::SyncCycleList> msglst;  // made at the first configuration
  utils::GSyncMapGroup lstUri;                   // uri -> std::shared_ptr<DbsUriItem>
  std::atomic<int64_t> msgShowLvl{0};
  std::shared_ptr<SQLFileloader> sqlloader;      // made at the first configuration
  std::atomic<bool> closed_{false};
};

}  // namespace dbs
