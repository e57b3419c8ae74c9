/*
 * Keeps the plugin's configuration, its routes and its resource definitions in step with each
 * other. ReloadConf merges a configuration into a copy of the settings, stores the copy under mu_,
 * and only then moves the routes and loads definitions, since those steps read the stored values
 * and take the lock themselves. Definitions come from the configuration or from a file, with a
 * download as the fallback when the file yields none. Handlers and delayed work hold the plugin
 * weakly, and releasing it takes down the routes and the definitions registered under its ID once.
 */
#include "hux/plg/plgdb/plg_db_base.h"

#include <algorithm>
#include <cstdint>

#include "corekit/time_text.h"
#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/MyProj/PrjHttpServ/db_res.h"
#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/db-utils/reply_error.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/time_wheel_default.h"
#include "hux/goutils/whttp/http_client.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/status_page.h"

namespace plgdb {
namespace {

// Joined to the prefix as it is, so the prefix has to bring its own slash: "/db/" gives
// "/db/sys/res/reload".
constexpr const char* kReloadPath = "sys/res/reload";

// Only these exact spellings turn a flag on; "True", "on" and an empty text are off.
bool ConfFlag(const std::string& v) {
  return v == "true" || v == "TRUE" || v == "1" || v == "YES" || v == "yes" || v == "是";
}

}  // namespace

// Does nothing more when a release notification has already run innerRelease.
PlgDBBase::~PlgDBBase() { innerRelease(); }

// Returns a copy, so that a caller works with one consistent set of settings and holds no lock
// while it talks to a database or writes a reply.
PlgDBBase::Settings PlgDBBase::Snapshot() const {
  std::lock_guard lock(mu_);
  return settings_;
}

// The list is made by the first ReloadConf; a warning pushed before that is dropped.
void PlgDBBase::pushWarn(const std::string& text) {
  if (Warnlst) Warnlst->Push({corekit::Sprintf("[%s]%s", corekit::NowString(), text)});
}

// Can run again at any time: a setting whose key is missing from conf keeps its current value. The
// hooks run at fixed points, before anything is read from conf and after the routes and
// definitions are in place, and none of them is called with mu_ held.
corekit::Error PlgDBBase::ReloadConf(const wrapper::SuperValue& conf) {
  if (!Warnlst) {
    auto list = std::make_shared<utils::SyncCycleList>();
    list->ConfigMaxSize(1024);
    Warnlst = list;
  }
  // The flag is set only when there is a callback to run, so one that is installed after the first
  // load still gets its single call at the next.
  if (firstRunFlag == 0 && OnFirstRunFunc) {
    firstRunFlag = 1;
    OnFirstRunFunc();
  }
  if (OnBeforeReloadConfFunc) OnBeforeReloadConfFunc(conf);
  if (conf.Exists("datasource")) PrjDBUtils::LoadDataSourceConfig(conf.ValueByName("datasource"));

  Settings s = Snapshot();
  if (conf.Exists("default-datasource")) s.Default_datasourceid = conf.StringByName("default-datasource", "");
  // Both spellings are read; when conf has both, this one wins.
  if (conf.Exists("default-datasourceid")) s.Default_datasourceid = conf.StringByName("default-datasourceid", "");
  if (conf.Exists("dbblock-max")) {
    // No slot at all would make every new connection wait for ever.
    const int64_t n = conf.AsInt64("dbblock-max", 32);
    // Clamped before the cast: 0 and -5 become 1, and 5000000000 becomes 2147483647 instead of
    // wrapping round.
    db_utils::ConfigDBConnBlock(static_cast<int32_t>(std::clamp<int64_t>(n, 1, INT32_MAX)));
  }
  if (conf.Exists("trace-debug")) s.TraceDebug = conf.AsInt64("trace-debug", 0);
  if (RequestSources::In(conf)) s.Sources = RequestSources::From(conf);
  // Starts from the current prefix, so a conf that names neither key leaves the routes alone.
  // "api-prefix" wins over "api-dbhandler", and an empty value given for it takes the routes down.
  std::string prefix = s.api_dbhandler;
  if (conf.Exists("api-dbhandler")) prefix = conf.StringByName("api-dbhandler", "");
  if (conf.Exists("api-prefix")) prefix = conf.StringByName("api-prefix", "");
  const std::string key = conf.StringByName("dbup_task_key", "");
  // An empty key counts as not given, so a queue once set stays in use.
  if (!key.empty()) s.Dbup_task_key = key;

  bool reload = false;
  std::string oldFile, oldPrefix;
  {
    std::lock_guard lock(mu_);
    oldFile = dbres_file;
    oldPrefix = dbres_prefix;
  }
  const std::string file = conf.StringByName("db-res-file", "");
  const std::string url = conf.StringByName("db-res-url", "");
  const std::string resPrefix = conf.StringByName("db-res-prefix", "");
  // Only a changed file or prefix causes a reload; a new URL alone is just stored. The clean-up is
  // limited to definitions that came from a file, so those registered from configuration stay.
  if ((!file.empty() && file != oldFile) || (!resPrefix.empty() && resPrefix != oldPrefix)) {
    PrjHttpServ::DBResCleanEx(PrjHttpServ::kResFromFile, GetPlugID());
    reload = true;
  }
  if (conf.Exists("http-allow-cross-access")) {
    s.Http_allow_cross_access = ConfFlag(conf.StringByName("http-allow-cross-access", ""));
  }
  {
    std::lock_guard lock(mu_);
    if (!file.empty()) dbres_file = file;
    if (!url.empty()) dbres_url = url;
    if (!resPrefix.empty()) dbres_prefix = resPrefix;
    // The prefix in force stays in the settings for now: innerReloadApiPrefix compares the new one
    // with it, and would see no change and mount nothing if the new one were stored here.
    const std::string route = settings_.api_dbhandler;
    settings_ = s;
    settings_.api_dbhandler = route;  // the routes move with it below
  }
  innerReloadApiPrefix(prefix);
  // Has to follow the store above, because ReloadDBRes reads the file and prefix from the members.
  if (reload) ReloadDBRes();
  if (conf.Exists("dbres")) {
    std::string p;
    {
      std::lock_guard lock(mu_);
      p = dbres_prefix;
    }
    PrjHttpServ::RegisterDBResListEx(p, conf.ValueByName("dbres"), PrjHttpServ::kResFromConf, GetPlugID());
  }
  if (OnReloadConfFunc) OnReloadConfFunc(conf);
  std::lock_guard lock(mu_);
  // Done after the hook, so that a value the hook sets is kept; zero or less becomes 3000.
  if (settings_.DefaultMaxPackageRowCount <= 0) settings_.DefaultMaxPackageRowCount = 3000;
  return {};
}

std::pair<std::any, corekit::Error> PlgDBBase::OnObjectNotify(const std::any&, int64_t event, const std::any& data) {
  // Routes and definitions go before Close, so requests stop arriving first.
  return plgbase::HandleObjectNotify(event, data, *this, [this] {
    innerRelease();
    Close();
  });
}

// Moves both routes from the old prefix to the new one. The compare and the store happen under one
// lock, so of two calls with the same new prefix just one mounts; the mounting and the hooks run
// outside it.
void PlgDBBase::innerReloadApiPrefix(const std::string& prefix) {
  std::string old;
  {
    std::lock_guard lock(mu_);
    old = settings_.api_dbhandler;
    if (old == prefix) return;
    settings_.api_dbhandler = prefix;
  }
  if (!old.empty()) {
    apiRoute_.Unmount();
    reloadRoute_.Unmount();
    if (OnUnRegisterDBHandlerApiFunc) OnUnRegisterDBHandlerApiFunc(old);
  }
  if (prefix.empty()) return;
  std::weak_ptr<PlgDBBase> weak = std::static_pointer_cast<PlgDBBase>(shared_from_this());
  // Asked per request and not fixed at mount time, so a changed "http-allow-cross-access" takes
  // effect without moving the routes.
  auto open = [weak] {
    auto self = weak.lock();
    return self && self->Snapshot().Http_allow_cross_access;
  };
  reloadRoute_.Mount(prefix + kReloadPath,
                     httpserver::OpenToOtherSitesWhen(
                         httpserver::HandlerOf([weak](httpserver::ResponseWriter& w, httpserver::Request&) {
                           if (auto self = weak.lock()) self->OnHttpResReloadHandler(w);
                         }),
                         open));
  auto api = httpserver::HandlerOf([weak](httpserver::ResponseWriter& w, httpserver::Request& r) {
    if (auto self = weak.lock()) self->OnHttpDBHandler(w, r);
  });
  // Tells the server which requests change state, as that depends on the request. When the plugin
  // is already gone the answer is yes, the stricter one.
  api = httpserver::ChangesStateWhen(std::move(api), [weak](const httpserver::Request& r) {
    auto self = weak.lock();
    return !self || self->DBRequestChanges(r);
  });
  apiRoute_.Mount(prefix, httpserver::OpenToOtherSitesWhen(std::move(api), open));
  if (OnRegisterDBHandlerApiFunc) OnRegisterDBHandlerApiFunc(prefix);
}

void PlgDBBase::innerRelease() {
  // The exchange lets one caller through, whether the release comes from a notification or from
  // the destructor. The flag is also what a delayed definition load looks at before it starts.
  if (released_.exchange(true)) return;
  if (OnReleaseFunc) OnReleaseFunc();
  const std::string prefix = GetApiPrefix();
  apiRoute_.Unmount();
  reloadRoute_.Unmount();
  if (!prefix.empty() && OnUnRegisterDBHandlerApiFunc) OnUnRegisterDBHandlerApiFunc(prefix);
  {
    std::lock_guard lock(api_mu_);
    // The entries stay in the map and only their routes are taken down.
    for (auto& [key, api] : api_uri_map) {
      if (api.route) api.route->Unmount();
    }
  }
  PrjHttpServ::DBResClean(GetPlugID());
}

wrapper::SuperValue PlgDBBase::GetDBResConf(const std::string& id) const {
  std::string key;
  {
    std::lock_guard lock(mu_);
    // Prefix and id are joined without a separator: "app." and "user" look up "app.user".
    key = dbres_prefix + id;
  }
  return PrjHttpServ::GetDBRes(key);
}

void PlgDBBase::RegisterDBResItem(const std::string& id, const wrapper::SuperValue& conf) {
  if (!conf) {
    utils::AppLogger().WarnTypef(GetPlugID(), "[%s]资源配置非法", id);
    return;
  }
  std::string prefix;
  {
    std::lock_guard lock(mu_);
    prefix = dbres_prefix;
  }
  // Marked as coming from configuration, so that the clean-up ReloadConf does for a changed file
  // leaves it in place.
  PrjHttpServ::RegisterDBResEx(prefix + id, conf, PrjHttpServ::kResFromConf, GetPlugID());
}

// Loads the definitions from the file and returns their count. When the file fails or holds none,
// it returns 0 without an error and leaves the download to a delayed task, whose outcome goes to
// the log and not to the caller.
std::pair<int64_t, corekit::Error> PlgDBBase::ReloadDBRes() {
  std::string file, prefix;
  {
    std::lock_guard lock(mu_);
    file = dbres_file;
    prefix = dbres_prefix;
  }
  // Without a file there is nothing to read, nor anything to download into.
  if (file.empty()) return {0, {}};
  auto [n, err] = PrjHttpServ::RegisterDBResFromFile(prefix, file, PrjHttpServ::kResFromFile, GetPlugID());
  if (!err && n > 0) return {n, {}};
  std::weak_ptr<PlgDBBase> weak = std::static_pointer_cast<PlgDBBase>(shared_from_this());
  utils::AfterExecute("db.base.res." + GetPlugID(), corekit::Second, [weak] {
    auto self = weak.lock();
    // A plugin released within that second must not load: it would put back definitions that
    // innerRelease has just removed.
    if (!self || self->released_.load()) return;
    auto [count, downErr] = self->reloadFromUrl();
    if (downErr) {
      utils::AppLogger().WarnTypef(self->GetPlugID(), "加载资源异常:%s", downErr.Error());
    } else {
      utils::AppLogger().InfoTypef(self->GetPlugID(), "加载资源成功[%d]", count);
    }
  });
  return {0, {}};
}

// Downloads the definitions, replaces the local file and registers from it. The three values are
// copied first, so mu_ is not held during the download.
std::pair<int64_t, corekit::Error> PlgDBBase::reloadFromUrl() {
  std::string url, file, prefix;
  {
    std::lock_guard lock(mu_);
    url = dbres_url;
    file = dbres_file;
    prefix = dbres_prefix;
  }
  // The process's client verifies TLS certificates: definitions become SQL.
  auto [resp, err] = whttp::DefaultHttpClient().Get(url);
  if (err) return {0, err};
  // An answer such as 404 brings an error page as its body; stopping here keeps that from
  // replacing the file.
  if (resp.StatusCode < 200 || resp.StatusCode > 299) return {0, corekit::NewError(resp.Status)};
  // Written beside and moved into place, so no reader sees half a file.
  const std::string tmp = file + ".tmp";
  if (auto werr = utils::NewFileData(tmp, resp.Body).second) return {0, werr};
  if (auto rerr = utils::RenameFile(tmp, file)) return {0, rerr};
  return PrjHttpServ::RegisterDBResFromFile(prefix, file, PrjHttpServ::kResFromFile, GetPlugID());
}

// Goes straight to the download, without trying the local file first, and waits for it, so the
// reply holds the real count or error.
void PlgDBBase::OnHttpResReloadHandler(httpserver::ResponseWriter& w) {
  auto [n, err] = reloadFromUrl();
  wrapper::SuperValue v = wrapper::NewSVObject();
  if (err) {
    v.SetKeyValues("code", int64_t(-1), "msg", err.Error());
  } else {
    v.SetKeyValues("code", int64_t(0), "n", n);
  }
  PrjHttpUtils::ResponseJSON2(&w, v);
}

PrjDBUtils::DAOHelperPtr PlgDBBase::NewDAOHelper(const std::string& datasourceid) const {
  return PrjDBUtils::NewDAOHelper(datasourceid.empty() ? Snapshot().Default_datasourceid : datasourceid);
}

PrjDBUtils::DAOHelperPtr PlgDBBase::NewDAOHelperEx(const std::string& datasourceid, const std::string& dbname) const {
  return PrjDBUtils::NewDAOHelperEx(datasourceid.empty() ? Snapshot().Default_datasourceid : datasourceid, dbname);
}

PrjDBUtils::DAOHelperPtr PlgDBBase::DoNewDAOHelper(const std::string& datasourceid, const std::string& dbname,
                                                   PlgDBParam& extra) const {
  // The hook replaces both ways below and gets the ID as the caller passed it; an empty one is not
  // turned into the default for it.
  if (OnNewDAOHelperFunc) return OnNewDAOHelperFunc(datasourceid, dbname, extra);
  return dbname.empty() ? NewDAOHelper(datasourceid) : NewDAOHelperEx(datasourceid, dbname);
}

// Without a known type, which includes a missing or unreadable one, the reply is the index page
// linking to the others.
plgnet::HttpResult PlgDBBase::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", -1);
  const Settings s = Snapshot();
  if (type == 99) {
    wrapper::SuperValue st = wrapper::NewSVObject();
    st.SetKeyValues("allow-cross", s.Http_allow_cross_access, "default-datasource", s.Default_datasourceid,
                    "api-prefix", s.api_dbhandler);
    if (!s.Dbup_task_key.empty()) {
      st.SetKeyString(s.Dbup_task_key, utils::DefaultWorkers()->GroupSimpleStatus(s.Dbup_task_key));
    }
    // The table is written directly to the response writer, so the reply has to be claimed first;
    // if it is already taken, nothing is written.
    if (rec.ClaimReply()) PrjHttpUtils::JSON2TableRec(*rec.RespW, "", st.AsJSONBytesEx(false, true));
  } else if (type == 1) {
    auto cap = db_utils::DBConnBlock();
    rec.ResponseText(cap ? cap->String() : "");
  } else if (type == 2) {
    if (Warnlst && rec.ClaimReply()) {
      rec.ResponseSyncListN(*Warnlst, rec.QryAsString("searchval", ""), rec.QryAsInt("n", 0));
    }
  } else {
    rec.ResponseText(plgbase::IndexPage({{"status?type=99", "status"},
                                         {"status?type=1", "dbblock-status"},
                                         {"status?type=2&n=100&searchval=", "warnlist"}}));
  }
  return {};
}

// Runs the "$sql" text of a named definition on a data source the query names. Problems with the
// request or the configuration come back as an error result, while a statement that fails is
// answered here as JSON with code -1.
plgnet::HttpResult PlgDBBase::OnHttpDo(plgnet::PlgHttpRec& rec) {
  const Settings s = Snapshot();
  if (s.Http_allow_cross_access) PrjHttpUtils::AllowCrossAccessSet(rec.RespW);
  rec.CheckDecodeBody();
  const std::string datasource = rec.QryAsString("datasource", "");
  if (datasource.empty()) return {{}, kErrConf, corekit::NewError("请指定datasource")};
  // The name comes from the client, so it is checked against the configured sources before
  // anything is looked up or run.
  if (auto err = s.Sources.CheckDatasource(datasource, {s.Default_datasourceid})) return {{}, kErrConf, err};
  const std::string resid = rec.QryAsString("exec_resid", "");
  if (resid.empty()) {
    rec.ResponseCodeAndMsg(-1, "nothing to do...");
    return {};
  }
  // A missing "args" is created in the body, so that the query's parameters below have an object
  // to go into.
  wrapper::SuperValue args = rec.Req.Exists("args") ? rec.Req.ValueByName("args") : rec.Req.ForceByName("args");
  rec.RangeURLParam([&](const std::string& k, const std::string& v) {
    // "args.id=7" sets id to the text "7", replacing one from the body; a bare "args." has no name
    // after the dot and is passed over.
    if (k.size() > 5 && k.compare(0, 5, "args.") == 0 && args.IsObject()) args.SetKeyString(k.substr(5), v);
    return true;
  });
  // The ID is the full registered name: unlike GetDBResConf, dbres_prefix is not put in front.
  const wrapper::SuperValue def = PrjHttpServ::GetDBRes(resid);
  const wrapper::SuperValue entry = def ? def.ValueByName("$sql") : wrapper::SuperValue();
  // "$sql" may be an object with a "sql" member or the statement text itself; a missing definition
  // ends as an empty text and is refused below.
  const std::string text = entry.IsObject() ? entry.StringByName("sql", "") : entry ? entry.String() : "";
  if (text.empty()) return {{}, kErrConf, corekit::Errorf("%s对应的$sql没有进行配置", resid)};
  SqlTemplate t(text, db_utils::GetDatasourceDBType(datasource));
  ApplyArgs(t, args);
  const db_utils::ExecResult r = PrjDBUtils::ExecuteBatchSQL(datasource, {t.Text()});
  wrapper::SuperValue reply = wrapper::NewSVObject();
  if (r.err) {
    reply.SetKeyValues("code", int64_t(-1), "errsql", r.sql, "msg", db_utils::ReplyErrorText(r.err, GetPlugID()));
  } else {
    reply.SetKeyValues("code", int64_t(0), "upcnt", r.n);
  }
  rec.ResponseJSONValues(corekit::Args{std::any(reply)});
  return {};
}

}  // namespace plgdb
