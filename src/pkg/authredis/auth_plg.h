// "corsauth.redis": the account plugin. Accounts and their sessions live
// in Redis so that every instance behind one balancer shares them; this
// process caches the accounts it touched and the sessions it serves. It
// answers the caster front ends' login, ping and logout texts, its own
// HTTP API, value and action requests of other plugins and the SDK
// authentication, loads account lists from a URL into Redis, and sends
// activation and binding notices.
//
// Logins, pings and releases run on many threads at once; configuration
// and Close run on the host's thread, upkeep and notice runs one at a time
// on the default keyed workers under the plugin id.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/format.h"
#include "corekit/strmap.h"
#include "corekit/sync_queue.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgbase/plg_log.h"
#include "hux/plg/plgnet/inner_http.h"
#include "hux/plg/plgnet/owned_route.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "pkg/authredis/redis_view.h"
#include "pkg/authredis/session.h"
#include "pkg/authredis/user_item.h"
#include "pkg/vekcomm/contracts.h"
#include "pkg/vekcomm/sync_instance.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"

namespace authredis {

using UserPtr = std::shared_ptr<VrsAuthUserItem>;

class VrsAuthRedisPlg : public plgbase::PlgBase,
                        public wrapper::IReloadConf,
                        public plgbase::IStatusRequest,
                        public vekcomm::Authenticator,
                        public utils::IGetValue,
                        public utils::IOperaAction,
                        public plgnet::IHttpDo {
 public:
  // The routes of the HTTP API under "api-prefix".
  static constexpr const char* kRoutes[] = {"login", "ping", "logout", "query", "sdkauth"};

  VrsAuthRedisPlg();
  ~VrsAuthRedisPlg() override;

  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Stops the upkeep, removes the routes this plugin holds, finishes the
  // Redis client and the notice publisher.
  corekit::Error Close() override;
  void Reset() {}

  // --- account lists (auth_reload.cc) ---
  // One load of the account list; all other than 0 from "reloadFirstTime".
  void ReloadData(int64_t all);
  // Accounts stored, -1 when nothing could be.
  int64_t ReloadDatalist(std::string_view bytes, int64_t all);
  void RemoveUserPojo(const std::string& user);
  // Offline check, account list load and cache check, in that order.
  void Upkeep();

  // --- texts of the caster front ends (auth_texts.cc) ---
  std::pair<std::string, corekit::Error> Login(const std::string& text) override;
  void Logout(const std::string& text) override;
  std::pair<std::string, corekit::Error> Ping(const std::string& text) override;

  // --- sessions (auth_sessions.cc) ---
  // The caller fills the session; an error refuses the login.
  std::pair<UserPtr, corekit::Error> AccountLogin(const SessionPtr& s);
  // Only an error refuses; Redis failures never do. rover, when given, is
  // what the front end says of its rover (TakeRoverFields): a session
  // released meanwhile is recorded again with it, not empty.
  std::pair<SessionPtr, corekit::Error> AccountPing(const std::string& sid, const std::string& user,
                                                    const std::string& data, const corekit::StrMap* rover = nullptr);
  void AccountRelease(const std::string& sid, const std::string& user, const std::string& reason);
  // Whether the id was still in the account's session set.
  bool RemoveUserSession(const UserPtr& item, const std::string& sid, const std::string& reason, int logflag);
  // From the upkeep: releases this process's sessions whose pings stopped,
  // recounts onlinecnt, then sweeps every instance's stale sessions.
  void checkOffline();
  // Releases every session this process holds, as their logouts would.
  void releaseHeldSessions(const std::string& reason);
  // The account entry of user, read again when it is no longer fresh;
  // kept only once Redis holds the account, so names that do not exist
  // leave nothing behind. The error of reading it (no entry then).
  std::pair<UserPtr, corekit::Error> loadUser(const std::string& user);
  corekit::Error checkReloadUser(const UserPtr& item);
  SessionPtr newSession(const std::string& id);
  SessionPtr checkGetSession(const std::string& id, bool create);

  // --- HTTP API and requests of other plugins (auth_api.cc) ---
  plgnet::HttpResult OnHttpDo(plgnet::PlgHttpRec& rec) override;
  // Request 1 with a corekit::StrMap logs in.
  std::any GetValue(int64_t code, const corekit::Args& args) override;
  // 1 ping, 2 release, with a corekit::StrMap.
  corekit::Error OperaAction(int64_t action, const corekit::Args& args) override;
  void onHttpLogin(PrjHttpUtils::HttpRec& rec);
  void onHttpPing(PrjHttpUtils::HttpRec& rec);
  void onHttpLogout(PrjHttpUtils::HttpRec& rec);
  void onHttpQuery(PrjHttpUtils::HttpRec& rec);
  void onHttpSDKAuth(PrjHttpUtils::HttpRec& rec);

  // --- status pages and notices (auth_status.cc, auth_notice.cc) ---
  std::any DoStatusRequestRequest(const corekit::Args& args) override;
  void ProcessUpQue();
  corekit::Error processActive(const corekit::StrMap& item);
  corekit::Error processBind(const corekit::StrMap& item);

  template <class... T>
  void LogInfoMessage(int8_t lvl, std::string_view format, T&&... args) const {
    if (lvl >= msgShowLvl.load())
      msglst.Log(plgbase::kLogInfo, PlugId, corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void LogWarnMessage(int8_t lvl, std::string_view format, T&&... args) const {
    if (lvl >= msgShowLvl.load())
      msglst.Log(plgbase::kLogWarn, PlugId, corekit::Sprintf(format, std::forward<T>(args)...));
  }

  std::atomic<int32_t> onlinecnt{0};
  const std::shared_ptr<std::atomic<int32_t>> sess_obj_cnt = std::make_shared<std::atomic<int32_t>>(0);
  // How long a failed notice waits before it is sent again.
  std::atomic<corekit::Duration> noticeRetryDelay{600 * corekit::Second};

 private:
  // Settings read by the request threads.
  struct Settings {
    std::string redisKeyPrefix;
    std::string redisMasterKey = "000-master";
    corekit::Duration localCacheLive = 48 * corekit::Hour;
    corekit::Time reloadFirstTime;
    int8_t activeExpflag = 0;
    std::string url;
    std::string activeUrl;
    std::string bindUrl;
    std::string localfile;
  };
  struct ReloadState {
    std::string lastReloadUrl;
    std::string lastWarn;
    std::string lastReloadMsg;
    corekit::Time lastreloadtime;
  };

  Settings settings() const;
  ReloadState reloadState() const;
  void setWarn(std::string text);
  void setReloadMsg(std::string text);
  // The holder's settings text with its password masked.
  std::string redisConfText();
  void registerRoutes();
  void inBackground(std::function<void(VrsAuthRedisPlg&)> fn);
  std::shared_ptr<sputils::SpBasePub> notifier() const;
  void onSessionKickOut(const UserPtr& item, const SessionPtr& s, const std::string& pushedOut);
  void queueNotice(corekit::StrMap item);
  void postQueueRun();
  void loadLastReloadTime(RedisView& v);
  void checkCache();
  std::string accountKey(const std::string& user) const;

  std::any statusAccounts(const wrapper::SuperValue& req);
  std::any statusSessions(const wrapper::SuperValue& req);
  std::any statusAccount(const wrapper::SuperValue& req);
  wrapper::SuperValue statusObject();

  std::atomic<int8_t> msgShowLvl{1};
  plgbase::PlgMsgHistory msglst;
  vekcomm::SyncInstance<RedisView> redisIns;
  utils::GSyncMapGroup accountlst;  // user -> UserPtr
  utils::GSyncMapGroup devicelst;   // device id -> UserPtr
  utils::GSyncMapGroup sesslst;     // session id -> SessionPtr
  const std::shared_ptr<corekit::SyncQueue> upQue = corekit::NewSyncQueue();
  std::shared_ptr<plgnet::InnerHttp> innerHttp;
  std::vector<std::shared_ptr<plgnet::OwnedRoute>> routes;
  std::string mountedPrefix;  // the prefix the routes were mounted under
  std::shared_ptr<sputils::SpBasePub> notifyPub;  // guarded by confMu once made
  std::atomic<bool> configured{false};
  corekit::Time startuptime;  // written once before configured is set

  mutable std::mutex confMu;
  Settings conf_;  // guarded by confMu
  mutable std::mutex stateMu;
  ReloadState state_;  // guarded by stateMu
};

std::pair<std::any, corekit::Error> CreateVrsAuthRedisPlgFunc(const corekit::Args& args);

}  // namespace authredis
