// Configuration, list loading and upkeep of the lending pool.
#include "hux/plg/plgutils/obj_storage.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/encoders.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgutils/patrol_work.h"
#include "hux/plg/plgutils/private_file.h"

namespace plgutils {

namespace {

constexpr corekit::Duration kUpkeepEvery = 10 * corekit::Second;
constexpr char kLastUpTime[] = "$lastuptime$";

std::string ListURL(const wrapper::SuperValue& conf) {
  std::string u = utils::ReplacePlaceholder(conf.StringByName("url", ""), "$$", "$$");
  if (!u.empty() && u.back() == '/') u.pop_back();
  return u;
}

std::string ReplaceEvery(std::string text, std::string_view what, std::string_view with) {
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += with.size()) text.replace(p, what.size(), with);
  return text;
}

}  // namespace

void ObjStoragePlg::LogInfoMessage(const std::string& text) {
  plgbase::LogToHistory(*msglst, GetPlugID(), false, text);
}

void ObjStoragePlg::LogWarnMessage(const std::string& text) {
  plgbase::LogToHistory(*msglst, GetPlugID(), true, text);
}

void ObjStoragePlg::setWarn(std::string text) {
  std::lock_guard lock(mu_);
  last_warn = std::move(text);
}

std::string ObjStoragePlg::guarded(std::string ObjStoragePlg::*field) const {
  std::lock_guard lock(mu_);
  return this->*field;
}

std::string ObjStoragePlg::LastWarn() const { return guarded(&ObjStoragePlg::last_warn); }
std::string ObjStoragePlg::LastReloadMsg() const { return guarded(&ObjStoragePlg::last_reload_msg); }

bool ObjStoragePlg::inFirstMinute(const corekit::Time& now) const {
  std::lock_guard lock(mu_);
  return !startuptime.IsZero() && now.Sub(startuptime) < kLoanSecs * corekit::Second;
}

void ObjStoragePlg::lower(std::atomic<int32_t>& counter, const char* what) {
  int32_t v = counter.load();
  while (v > 0 && !counter.compare_exchange_weak(v, v - 1)) {
  }
  if (v <= 0) LogWarnMessage(corekit::Sprintf("[BUG]%s:%d", what, static_cast<int64_t>(v - 1)));
}

void ObjStoragePlg::lower(int64_t& counter, const char* what) {
  if (counter > 0) {
    counter--;
  } else {
    LogWarnMessage(corekit::Sprintf("[BUG]%s:%d", what, counter - 1));
  }
}

ObjStoragePojoPtr ObjStoragePlg::checkGetPojo(const std::string& id, bool create) {
  if (!create) {
    auto [v, ok] = objectlst.Load(id);
    return ok ? std::any_cast<ObjStoragePojoPtr>(v) : nullptr;
  }
  return std::any_cast<ObjStoragePojoPtr>(
      objectlst.LoadOrStoreFunc(id, [&id] { return std::any(std::make_shared<ObjStoragePojo>(id)); }, nullptr));
}

void ObjStoragePlg::RemoveUserPojo(const std::string& id) { objectlst.Remove(id); }

corekit::Error ObjStoragePlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  std::weak_ptr<ObjStoragePlg> weak = std::static_pointer_cast<ObjStoragePlg>(shared_from_this());
  std::shared_ptr<plgnet::InnerHttp> api;
  std::shared_ptr<utils::Cron> plgCron;
  {
    std::lock_guard lock(mu_);
    if (!configured) {
      configured = true;
      msglst->ConfigMaxSize(1024);
      cron = utils::NewCron();
      innerHttp = plgnet::NewInnerHttp();
    }
    api = innerHttp;
    plgCron = cron;
  }
  matchCycle.store(conf.Int8ByName("match-cycle", 0));
  if (redisOp->ReloadConf(conf.ValueByName("redis"))) redisOp->CheckNewClt();
  redisOp->CheckInit();
  if (corekit::Error err = redisOp->Ping()) {
    LogWarnMessage(corekit::Sprintf("redis ping %s err:%s", redisOp->ConnString(), err.Error()));
  } else {
    LogInfoMessage(corekit::Sprintf("redis ping ok, %s", redisOp->ConnString()));
  }

  api->ReloadConf(conf);
  using Handler = void (ObjStoragePlg::*)(PrjHttpUtils::HttpRec&);
  for (auto [uri, fn] : {std::pair<const char*, Handler>{"get", &ObjStoragePlg::onHttpGet},
                         {"ping", &ObjStoragePlg::onHttpPing},
                         {"release", &ObjStoragePlg::onHttpRelease}}) {
    api->CheckRegisterJSONApi(uri, [weak, fn](PrjHttpUtils::HttpRec& rec) {
      if (auto self = weak.lock()) ((*self).*fn)(rec);
    });
  }

  if (conf.Exists("reload-cron-exp")) {
    const std::string exp = conf.StringByName("reload-cron-exp", "");
    std::shared_ptr<utils::CronSchedule> old;
    bool changed = false;
    {
      std::lock_guard lock(mu_);
      if (exp != cronExp) {
        changed = true;
        old = std::move(sch);
        cronExp = exp;
      }
    }
    if (old) old->Stop();
    if (changed) {
      auto [s, err] = plgCron->AddSchedule(exp, [weak] {
        if (auto self = weak.lock(); self && !self->IsRelease()) self->onCron();
      });
      if (err) {
        if (s) s->Stop();
        LogWarnMessage(corekit::Sprintf("时间表达式异常:%s, err:%s", exp, err.Error()));
      } else {
        LogWarnMessage(corekit::Sprintf("定时任务开启，下次执行时间:%s", utils::DateTimeString3(s->GetNextTime())));
        std::lock_guard lock(mu_);
        sch = std::move(s);
      }
    }
  }

  bool changed = false;
  {
    std::lock_guard lock(mu_);
    if (std::string u = ListURL(conf); !u.empty() && u != url) {
      url = std::move(u);
      changed = true;
    }
    if (std::string f = conf.StringByName("local-file", ""); !f.empty() && f != localfile) {
      localfile = std::move(f);
      changed = true;
    }
  }
  if (changed) ReloadData(1);

  AddPatrolWork(GetPlugID(), kUpkeepEvery, [weak] {
    if (auto self = weak.lock(); self && !self->IsRelease()) {
      self->checkOffline();
      self->checkStat();
    }
  });
  std::lock_guard lock(mu_);
  if (startuptime.IsZero()) startuptime = corekit::Now();
  return {};
}

void ObjStoragePlg::onCron() {
  const corekit::Time now = corekit::Now();
  std::string skipped;
  bool skip = false;
  {
    std::lock_guard lock(mu_);
    if (!lastreloadt.IsZero() && now.Sub(lastreloadt) < 10 * corekit::Second) {
      skip = true;
      last_warn = corekit::Sprintf("[%s]corn频繁执行?, lastreloadt:%s", utils::NowString(),
                                   utils::DateTimeString2(lastreloadt));
      skipped = sch ? corekit::Sprintf("corn频繁执行?, lastreloadt:%s, nexttime:%s", utils::DateTimeString2(lastreloadt),
                                       utils::DateTimeString3(sch->GetNextTime()))
                    : std::string();
    } else {
      lastreloadt = now;
    }
  }
  if (!skipped.empty()) LogWarnMessage(skipped);
  if (skip) return;
  std::weak_ptr<ObjStoragePlg> weak = std::static_pointer_cast<ObjStoragePlg>(shared_from_this());
  // A key of its own beside the upkeep's; not the plugin object, which the
  // workers' key table would keep alive after Close.
  utils::DefaultWorkers()->PostTaskFunc(std::any(GetPlugID() + "/reload"), [weak] {
    if (auto self = weak.lock(); self && !self->IsRelease()) self->ReloadData(0);
  });
}

void ObjStoragePlg::ReloadData(int force) {
  std::lock_guard one(reloadMu_);
  const auto start = corekit::SteadyNow();
  const corekit::Time startWall = corekit::Now();
  std::string file, from;
  corekit::Time lastUp;
  {
    std::lock_guard lock(mu_);
    last_reload_msg = corekit::Sprintf("[%s]开始进行重载", utils::NowString());
    file = localfile;
    from = url;
    lastUp = lastuptime_reload;
  }
  std::string fileData;
  if (!file.empty() && utils::FileIsExists(file)) {
    auto [data, err] = utils::ReadFile(file);
    if (err) {
      LogWarnMessage(corekit::Sprintf("读取文件异常:%s, file:%s", err.Error(), file));
    } else {
      fileData = std::move(data);
    }
  }
  std::string list, keep, requested;
  if (!from.empty()) {
    const std::string since = force == 0 && !lastUp.IsZero() ? utils::DateTimeString2(lastUp) : "1980-01-01 00:00:00";
    if (from.find(kLastUpTime) != std::string::npos) {
      requested = ReplaceEvery(from, kLastUpTime, utils::EscapeExUrl(since, 3));
    } else {
      requested = from;
      force = 1;
    }
    {
      std::lock_guard lock(mu_);
      last_reloadurl = requested;
    }
    auto [fetched, err] = PrjHttpClt::GetUrl(requested);
    if (err) {
      std::string warn = corekit::Sprintf("获取数据异常:%s, url:%s", err.Error(), utils::MaskSecretText(requested));
      setWarn(warn);
      LogWarnMessage(warn);
      fetched.clear();
    }
    if (fetched.empty()) {
      list = fileData;
    } else if (force == 1 && fetched == fileData) {
      list = fileData;
    } else {
      list = fetched;
      keep = std::move(fetched);
    }
  } else {
    list = fileData;
  }

  int64_t loaded = -2;  // the list was not handed to the loader
  if (list.empty()) {
    setWarn("数据不存在");
  } else if (objectlst.Count() == 0 || !keep.empty() || force == 1) {
    loaded = ReloadDatalist(list, force);
    if (loaded > 0) {
      if (force == 1 && !file.empty() && !keep.empty()) {
        if (auto err = WritePrivateFile(file, keep)) LogWarnMessage(corekit::Sprintf("保存文件异常:%s", err.Error()));
      }
      std::lock_guard lock(mu_);
      lastuptime_reload = startWall.Add(-kLoanSecs * corekit::Second);
    }
  }
  const std::string took = utils::DurationStr((corekit::SteadyNow() - start).count());
  const std::string shownURL = utils::MaskSecretText(requested);
  std::string report =
      loaded != -2 ? corekit::Sprintf("[%s]帐号进行了重载, 成功加载:%d, 有效账号:%d，耗时:%s, url:%s", utils::NowString(),
                                      loaded, objectlst.Count(), took, shownURL)
                   : corekit::Sprintf("[%s]帐号数据未发生变化，有效账号:%d，耗时:%s, url:%s", utils::NowString(),
                                      objectlst.Count(), took, shownURL);
  std::lock_guard lock(mu_);
  last_reload_msg = std::move(report);
}

int64_t ObjStoragePlg::ReloadDatalist(const std::string& text, int force) {
  {
    std::lock_guard lock(mu_);
    last_data = text;
  }
  auto [root, err] = wrapper::NewSVFromBuf(text);
  if (err) {
    setWarn(corekit::Sprintf("[%s]数据解析异常:%s, 忽略加载", utils::NowString(), err.Error()));
    return -1;
  }
  if (root.IsObject() && root.Exists("code") && root.AsInt64("code", 0) == -1) {
    std::string msg = root.StringByName("msg", "");
    if (msg.empty()) msg = root.AsJSONBytesEx(false, false);
    setWarn(corekit::Sprintf("[%s]数据加载异常:%s, err:%s", utils::NowString(), msg, "列表服务拒绝"));
    return -1;
  }
  wrapper::SuperValue list = root;
  if (root.IsObject()) {
    list = root.ValueByName("list");
    if (!list) {
      setWarn(corekit::Sprintf("[%s]list为nil, 忽略加载", utils::NowString()));
      return -1;
    }
  }
  if (!list.IsArray()) {
    setWarn(corekit::Sprintf("[%s]list非法的数组对象, 忽略加载", utils::NowString()));
    return -1;
  }
  int64_t count = 0;
  for (int64_t i = 0; i < list.Length(); i++) {
    auto entry = list.ValueByIndex(i);
    const std::string id = entry.StringByName("id", "");
    if (id.empty()) continue;
    auto pojo = checkGetPojo(id, true);
    pojo->ReloadData(entry);
    std::unique_lock lock(pojo->lk);
    pojo->loadflag = 1;
    count++;
  }
  if (force == 1) {
    std::vector<std::string> gone;
    objectlst.Range([&gone](const std::any&, const std::any& v) {
      auto pojo = std::any_cast<ObjStoragePojoPtr>(v);
      std::unique_lock lock(pojo->lk);
      if (pojo->loadflag == 0) {
        // A lent object stays until its loans end; it is no longer lent.
        if (pojo->UsageNum > 0) {
          pojo->State = 0;
        } else {
          gone.push_back(pojo->Id);
        }
      }
      pojo->loadflag = 0;
      return true;
    });
    for (const auto& id : gone) RemoveUserPojo(id);
  }
  return count;
}

void ObjStoragePlg::checkOffline() {
  const corekit::Time now = corekit::Now();
  std::vector<std::pair<std::string, std::string>> late;  // session id, object id
  objectlst.Range([&](const std::any&, const std::any& v) {
    auto pojo = std::any_cast<ObjStoragePojoPtr>(v);
    std::shared_lock lock(pojo->lk);
    if (pojo->UsageNum <= 0) return true;
    for (const auto& [sid, sess] : pojo->SessionMap) {
      if (now.Sub(sess->LastTime()) > kLoanSecs * corekit::Second) late.emplace_back(sid, pojo->Id);
    }
    return true;
  });
  std::weak_ptr<ObjStoragePlg> weak = std::static_pointer_cast<ObjStoragePlg>(shared_from_this());
  for (auto& [sid, oid] : late) {
    PostWork(GetPlugID(), [weak, sid, oid] {
      if (auto self = weak.lock()) self->ObjectRelease(sid, oid, "超时未收到PING", -1);
    });
  }
}

void ObjStoragePlg::checkStat() {
  const corekit::Time now = corekit::Now();
  const int64_t doy = now.YearDay();
  if (doy == statDoy.load()) return;
  if (const int32_t peak = maxOnline.load(); peak > 0) {
    LogWarnMessage(corekit::Sprintf("%d-%d-%d:max-online:%d", static_cast<int64_t>(now.Year()),
                                    static_cast<int64_t>(now.Month()), static_cast<int64_t>(now.Day()),
                                    static_cast<int64_t>(peak)));
  }
  statDoy.store(doy);
  maxOnline.store(onlinecnt.load());
}

corekit::Error ObjStoragePlg::Close() {
  redisOp->Close();
  std::shared_ptr<plgnet::InnerHttp> api;
  std::shared_ptr<utils::Cron> plgCron;
  std::shared_ptr<utils::CronSchedule> s;
  {
    std::lock_guard lock(mu_);
    api = innerHttp;
    plgCron = cron;
    s = std::move(sch);
  }
  if (api) api->Release();
  corekit::Error err = PlgBase::Close();
  DelPatrolWork(GetPlugID());
  if (s) s->Stop();
  if (plgCron) plgCron->Stop();
  return err;
}

std::pair<std::any, corekit::Error> CreateObjStoragePlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<ObjStoragePlg>(args);
}

}  // namespace plgutils
