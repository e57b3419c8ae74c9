#include "pkg/authredis/auth_plg.h"

#include <optional>

#include "corekit/factory/factory.h"
#include "corekit/tasks/patrol_task.h"
#include "corekit/text_convert.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plug_create.h"
#include "vek-plugs/sp/redis/client_store.h"

namespace authredis {
namespace {

constexpr corekit::Duration kUpkeepInterval = 30 * corekit::Second;

std::pair<std::any, corekit::Error> CreateRedisClient(const std::string& text) {
  corekit::StrMap m;
  m.URLFormDecode(text);
  if (m.count("connstr") != 0) {
    m["addr"] = m.StringByName("connstr", "");
    m.erase("connstr");
  }
  return factory::CreateInstance("instance.redisclt", corekit::MakeArgs(m));
}

}  // namespace

VrsAuthRedisPlg::VrsAuthRedisPlg()
    : redisIns(vekcomm::WithCreateFunc<RedisView>(CreateRedisClient),
               vekcomm::WithInitFunc<RedisView>([](const std::any& obj) { return NewRedisView(obj); }),
               vekcomm::WithFinalFunc<RedisView>([](RedisView& v) { redis::FinalRedisOpera(v.op); })) {}

VrsAuthRedisPlg::~VrsAuthRedisPlg() = default;

VrsAuthRedisPlg::Settings VrsAuthRedisPlg::settings() const {
  std::lock_guard lock(confMu);
  return conf_;
}

VrsAuthRedisPlg::ReloadState VrsAuthRedisPlg::reloadState() const {
  std::lock_guard lock(stateMu);
  return state_;
}

void VrsAuthRedisPlg::setWarn(std::string text) {
  std::lock_guard lock(stateMu);
  state_.lastWarn = std::move(text);
}

void VrsAuthRedisPlg::setReloadMsg(std::string text) {
  std::lock_guard lock(stateMu);
  state_.lastReloadMsg = std::move(text);
}

std::string VrsAuthRedisPlg::redisConfText() { return utils::MaskSecretText(redisIns.GetConf()); }

std::shared_ptr<sputils::SpBasePub> VrsAuthRedisPlg::notifier() const {
  std::lock_guard lock(confMu);
  return notifyPub;
}

std::string VrsAuthRedisPlg::accountKey(const std::string& user) const {
  std::lock_guard lock(confMu);
  return conf_.redisKeyPrefix + user;
}

void VrsAuthRedisPlg::loadLastReloadTime(RedisView& v) {
  auto [text, err] = v.op->HStringByName(settings().redisMasterKey, "lastreloadtime");
  if (err || text.empty()) return;
  std::lock_guard lock(stateMu);
  state_.lastreloadtime = corekit::Time::FromUnix(corekit::StrToInt64Def(text, 0));
}

corekit::Error VrsAuthRedisPlg::ReloadConf(const wrapper::SuperValue& C) {
  if (!C || !C.Val()) return {};
  const bool first = !configured.load();
  bool reload = false;
  {
    std::lock_guard lock(confMu);
    conf_.activeExpflag = C.Int8ByName("active-expflag", 0);
  }
  if (first) {
    msglst.Ensure();
    msgShowLvl = 1;
  }
  msgShowLvl = C.Int8ByName("msgshowlvl", msgShowLvl.load());
  {
    std::lock_guard lock(confMu);
    conf_.redisKeyPrefix = C.StringByName("redisKeyPrefix", "");
    conf_.redisMasterKey = conf_.redisKeyPrefix + "000-master";
    conf_.localCacheLive = corekit::ParseDurationEx(C.StringByName("localCacheLive", ""), 48 * corekit::Hour);
    if (conf_.localCacheLive <= 0) conf_.localCacheLive = 48 * corekit::Hour;
    conf_.reloadFirstTime = corekit::TryStrToTime(C.StringByName("reloadFirstTime", "2020-01-01 00:00:00"),
                                                  corekit::Zone::Local(), corekit::Now());
  }
  {
    // A new text makes its client here, which reads every key it knows.
    const std::string redis = C.StringByName("redisConf", "");
    corekit::StrMap given;
    std::optional<plgbase::UrlFormKeys> keys;
    if (redis != redisIns.GetConf()) {
      given.URLFormDecode(redis);
      keys.emplace("redisConf", given);
    }
    redisIns.UpdateConf(redis);
  }
  inBackground([](VrsAuthRedisPlg& self) {
    self.redisIns.Exec([&self](RedisView& v) {
      if (!v) return;
      if (auto err = v.op->Ping()) {
        self.LogWarnMessage(2, "redis ping %s err:%s", self.redisConfText(), err.Error());
        return;
      }
      self.loadLastReloadTime(v);
      self.LogInfoMessage(2, "redis ping ok, %s", self.redisConfText());
    });
  });
  {
    std::lock_guard lock(confMu);
    if (!notifyPub) notifyPub = sputils::NewSpBasePub(PlugId);
  }
  if (C.Exists("notifyPub")) {
    notifyPub->ReloadConf(C.ValueByName("notifyPub"),
                          [](const std::string&, const std::string&, const corekit::Args&) { return true; });
  } else {
    notifyPub->ReloadConfMap({}, {});
  }
  if (!innerHttp) innerHttp = plgnet::NewInnerHttp();
  innerHttp->ReloadConf(C);
  registerRoutes();
  {
    std::lock_guard lock(confMu);
    conf_.activeUrl = C.StringByName("activeUrl", "");
    conf_.bindUrl = C.StringByName("bindUrl", "");
    std::string url = utils::ReplacePlaceholder(C.StringByName("reloadUrl", ""), "$$", "$$");
    if (!url.empty() && url.back() == '/') url.pop_back();
    if (url != conf_.url) {
      conf_.url = url;
      reload = true;
    }
    std::string local = C.StringByName("localFile", "");
    if (!local.empty() && local != conf_.localfile) {
      conf_.localfile = local;
      reload = true;
    }
  }
  if (first) startuptime = corekit::Now();
  configured = true;
  if (reload) inBackground([](VrsAuthRedisPlg& self) { self.ReloadData(0); });
  std::weak_ptr<PlgBase> weak = weak_from_this();
  const std::string id = PlugId;
  tasks::DefaultPatrolTask()->AddTask(PlugId, kUpkeepInterval, [weak, id](const std::any&, const corekit::Args&) {
    utils::DefaultWorkers()->PostTaskFunc(id, [weak] {
      if (auto self = std::dynamic_pointer_cast<VrsAuthRedisPlg>(weak.lock())) self->Upkeep();
    });
  });
  return {};
}

// Work that talks to Redis or fetches the account list runs on the
// plugin's worker, one at a time with the upkeep: a slow or hostile peer
// holds it there, never the load of the plugin list; results go to the
// message page.
void VrsAuthRedisPlg::inBackground(std::function<void(VrsAuthRedisPlg&)> fn) {
  std::weak_ptr<PlgBase> weak = weak_from_this();
  utils::DefaultWorkers()->PostTaskFunc(PlugId, [weak, fn = std::move(fn)] {
    if (auto self = std::dynamic_pointer_cast<VrsAuthRedisPlg>(weak.lock())) fn(*self);
  });
}

void VrsAuthRedisPlg::registerRoutes() {
  using Handler = void (VrsAuthRedisPlg::*)(PrjHttpUtils::HttpRec&);
  static constexpr Handler kHandlers[] = {&VrsAuthRedisPlg::onHttpLogin, &VrsAuthRedisPlg::onHttpPing,
                                          &VrsAuthRedisPlg::onHttpLogout, &VrsAuthRedisPlg::onHttpQuery,
                                          &VrsAuthRedisPlg::onHttpSDKAuth};
  if (routes.empty()) {
    for (size_t i = 0; i < std::size(kRoutes); i++) routes.push_back(std::make_shared<plgnet::OwnedRoute>());
  }
  const std::string prefix = innerHttp->GetApiPrefix();
  // A reload with the same prefix leaves the routes serving.
  bool held = prefix == mountedPrefix;
  for (auto& r : routes) held = held && r->Held();
  if (held) return;
  mountedPrefix = prefix;
  std::weak_ptr<PlgBase> weak = weak_from_this();
  std::weak_ptr<plgnet::InnerHttp> api = innerHttp;
  for (size_t i = 0; i < std::size(kRoutes); i++) {
    const std::string path = prefix + "/" + kRoutes[i];
    auto h =
        httpserver::HandlerOf([weak, api, fn = kHandlers[i]](httpserver::ResponseWriter& w, httpserver::Request& r) {
          auto self = std::dynamic_pointer_cast<VrsAuthRedisPlg>(weak.lock());
          auto inner = api.lock();
          if (!self || !inner) return;
          PrjHttpUtils::HttpRec rec(&w, &r);
          if (r.Method == "OPTIONS") {
            if (inner->Http_allow_cross_access) PrjHttpUtils::AllowCrossAccessSet(&w);
            rec.ResponseText("succ");
            return;
          }
          rec.DecodeRequestBodyAsJSON();
          inner->CheckInitial(rec);
          (self.get()->*fn)(rec);
        });
    // Only the account query reads; the others log in, out, ping and bind.
    if (std::string_view(kRoutes[i]) == "query") h = httpserver::ReadsOnly(std::move(h));
    h = httpserver::OpenToOtherSitesWhen(std::move(h), [api] {
      auto inner = api.lock();
      return inner && inner->Http_allow_cross_access.load();
    });
    if (!routes[i]->Mount(path, std::move(h))) LogWarnMessage(2, "%s", plgnet::PathTakenText(path));
  }
}

corekit::Error VrsAuthRedisPlg::Close() {
  tasks::DefaultPatrolTask()->DelTask(PlugId);
  for (auto& r : routes) r->Unmount();
  // A session left in Redis would hold one of its account's slots until
  // it aged out.
  releaseHeldSessions("服务关闭");
  redisIns.Close();
  if (auto pub = notifier()) pub->Close();
  PlgBase::Close();
  return {};
}

void VrsAuthRedisPlg::Upkeep() {
  checkOffline();
  ReloadData(0);
  checkCache();
}

void VrsAuthRedisPlg::checkCache() {
  const corekit::Duration live = settings().localCacheLive;
  const corekit::Time now = corekit::Now();
  std::vector<std::string> stale;
  accountlst.Range([&](const std::any& key, const std::any& value) {
    const auto* item = std::any_cast<UserPtr>(&value);
    if (!item || !*item) return true;
    std::shared_lock r((*item)->lk);
    if (!TimeSet((*item)->LastDataT) || now.Sub((*item)->LastDataT) > live) {
      stale.push_back(std::any_cast<std::string>(key));
    }
    return true;
  });
  for (const auto& user : stale) accountlst.Remove(user);
}

void VrsAuthRedisPlg::RemoveUserPojo(const std::string& user) {
  auto [value, found] = accountlst.LoadAndDelete(user);
  const auto* item = found ? std::any_cast<UserPtr>(&value) : nullptr;
  if (!item || !*item) return;
  std::string device = (*item)->Record().DeviceID;
  if (!device.empty()) devicelst.Remove(device);
}

std::pair<std::any, corekit::Error> CreateVrsAuthRedisPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<VrsAuthRedisPlg>(args);
}

}  // namespace authredis
