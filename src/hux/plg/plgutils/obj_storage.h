// The lending pool "utils.objstorage": objects (accounts with their data)
// lent to client sessions. A session gets an object, pings to keep the
// loan and releases it; a loan not pinged for more than 60 s is taken back
// by the upkeep. The list of objects comes from a URL and a local copy
// (written 0600, through a temporary file), reloaded in full when the
// configuration changes and merged on a cron schedule. Other plugins lend
// through value request 1 and actions 1 (ping) and 2 (release); clients
// through the HTTP API "get", "ping" and "release". During the first 60 s
// after the first configuration gets are refused and pings of unknown
// sessions re-establish their loans, so loans survive a restart.
//
// Threads: the configuring thread, HTTP request threads, callers of the
// value and action requests, the default keyed workers (upkeep and the
// releases it posts under the plugin id; scheduled reloads under the
// plugin object) and the cron's task group. Each object's loans change
// under its own lock, never two at once; the maps are concurrent.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/time.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cron.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "hux/plg/wredis/redis_inner.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/inner_http.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgutils/obj_storage_records.h"

namespace plgutils {

class ObjStoragePlg : public plgbase::PlgBase,
                      public wrapper::IReloadConf,
                      public utils::IGetValue,
                      public utils::IOperaAction,
                      public plgnet::IHttpStatus {
 public:
  static constexpr int64_t kLoanSecs = 60;

  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;

  // Code 1: get, with the request tree and an optional
  // std::shared_ptr<debugstepsession>; the filled tree or an error.
  std::any GetValue(int64_t code, const corekit::Args& args) override;
  // 1 ping, 2 release, with the request tree.
  corekit::Error OperaAction(int64_t code, const corekit::Args& args) override;

  // force 1: a full reload, 0: a scheduled (merging) one.
  void ReloadData(int force);
  // Entries loaded, or -1 when the text was refused.
  int64_t ReloadDatalist(const std::string& text, int force);

  std::pair<ObjStoragePojoPtr, corekit::Error> ObjectGet(const ObjStorageSessionPtr& sess, debugstepsession& dbg);
  std::pair<ObjStoragePojoPtr, corekit::Error> ObjectGet2(const ObjStorageSessionPtr& sess, debugstepsession& dbg);
  // REQUIRES: pojo.lk held exclusively.
  bool TryLock(ObjStoragePojo& pojo, const ObjStorageSessionPtr& sess);
  std::pair<ObjStorageSessionPtr, corekit::Error> ObjectPing(const std::string& sessionid, const std::string& objid);
  void ObjectRelease(const std::string& sessionid, const std::string& objid, const std::string& reason,
                     int64_t blockSecs);

  ObjStoragePojoPtr checkGetPojo(const std::string& id, bool create);
  void RemoveUserPojo(const std::string& id);
  ObjStorageSessionPtr checkGetSession(const std::string& sessionid) const;
  debugstepsessionPtr checkGetDebugStepSession(const std::string& id, bool create);
  ObjStorageSessionPtr newSession(const std::string& sessionid);

  // The upkeep: releases of loans not pinged for more than 60 s are posted
  // to the default keyed workers; the day statistics.
  void checkOffline();
  void checkStat();

  void LogInfoMessage(const std::string& text);
  void LogWarnMessage(const std::string& text);

  int32_t OnlineCount() const { return onlinecnt.load(); }
  int32_t SessionObjectCount() const { return sess_obj_cnt->load(); }
  std::string LastWarn() const;
  std::string LastReloadMsg() const;

 private:
  void onCron();
  void onHttpGet(PrjHttpUtils::HttpRec& rec);
  void onHttpPing(PrjHttpUtils::HttpRec& rec);
  void onHttpRelease(PrjHttpUtils::HttpRec& rec);
  // Lowers the counter, which must stay at zero or above; a fall below
  // zero is a fault of the pool, logged and held at zero.
  void lower(std::atomic<int32_t>& counter, const char* what);
  void lower(int64_t& counter, const char* what);
  bool inFirstMinute(const corekit::Time& now) const;
  void setWarn(std::string text);
  std::string guarded(std::string ObjStoragePlg::*field) const;
  wrapper::SuperValue statusObject() const;
  wrapper::SuperValue objectRows(const std::string& search, int64_t n) const;
  wrapper::SuperValue sessionRows(const std::string& search, int64_t n) const;
  wrapper::SuperValue taskRows(const std::string& search, int64_t n) const;

  std::atomic<int32_t> onlinecnt{0};
  const std::shared_ptr<std::atomic<int32_t>> sess_obj_cnt = std::make_shared<std::atomic<int32_t>>(0);
  std::atomic<int64_t> statDoy{0};
  std::atomic<int32_t> maxOnline{0};
  std::atomic<int8_t> matchCycle{0};
  std::shared_ptr<utils::SyncCycleList> msglst = std::make_shared<utils::SyncCycleList>();
  // Configured and pinged from "redis" and shown on the status page; the
  // pool does not lend through it.
  const std::shared_ptr<wredis::RedisInner> redisOp = std::make_shared<wredis::RedisInner>();
  utils::GSyncMapGroup objectlst;  // id -> ObjStoragePojoPtr
  utils::GSyncMapGroup sesslst;    // session id -> ObjStorageSessionPtr
  utils::GSyncMapGroup tasklst;    // request id -> debugstepsessionPtr
  std::mutex reloadMu_;            // reloads of one pool never overlap
  mutable std::mutex mu_;
  bool configured = false;                       // guarded by mu_
  std::shared_ptr<plgnet::InnerHttp> innerHttp;  // guarded by mu_
  std::string url;                               // guarded by mu_
  std::string last_reloadurl;                    // guarded by mu_
  std::string localfile;                         // guarded by mu_
  std::string last_warn;                         // guarded by mu_
  std::string last_reload_msg;                   // guarded by mu_
  std::string last_data;                         // guarded by mu_
  std::shared_ptr<utils::Cron> cron;             // guarded by mu_
  std::shared_ptr<utils::CronSchedule> sch;      // guarded by mu_
  std::string cronExp;                           // guarded by mu_
  corekit::Time lastreloadt;                     // guarded by mu_
  corekit::Time lastuptime_reload;               // guarded by mu_
  corekit::Time startuptime;                     // guarded by mu_
};

std::pair<std::any, corekit::Error> CreateObjStoragePlgFunc(const corekit::Args& args);

}  // namespace plgutils
