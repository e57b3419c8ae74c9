#include <mutex>

#include "corekit/clock.h"
#include "corekit/time_text.h"
#include "pkg/authredis/account_reply.h"
#include "pkg/authredis/auth_plg.h"
#include "pkg/vekcomm/local_kickout.h"

namespace authredis {
namespace {

// A record read this recently is trusted without asking Redis.
constexpr corekit::Duration kRecordFresh = 30 * corekit::Second;

bool Fresh(const VrsAuthUserItem& item, const corekit::Time& now) {
  return TimeSet(item.ReloadT) && now.Sub(item.ReloadT) < kRecordFresh;
}

struct AccountKeys {
  std::string hash;
  std::string set;
};

AccountKeys KeysOf(const VrsAuthUserItem& item) {
  std::shared_lock r(item.lk);
  return {item.RedisUserKey, item.RedisUserSessionLstKey};
}

// The account a session line names: its record's id, else (a record
// without one) the login name.
std::string AccountName(const VrsAuthUserItem& item) {
  const std::string id = item.Record().Id;
  return id.empty() ? item.User : id;
}

// A release asked for with no reason says so.
std::string ReasonText(const std::string& reason) { return reason.empty() ? "(未给出)" : reason; }

template <class T>
std::shared_ptr<T> Held(const std::any& v) {
  const auto* p = std::any_cast<std::shared_ptr<T>>(&v);
  return p ? *p : nullptr;
}

}  // namespace

std::pair<UserPtr, corekit::Error> VrsAuthRedisPlg::loadUser(const std::string& user) {
  auto [held, found] = accountlst.Load(user);
  if (UserPtr item = found ? Held<VrsAuthUserItem>(held) : nullptr) {
    if (auto err = checkReloadUser(item)) return {nullptr, err};
    return {item, {}};
  }
  auto item = std::make_shared<VrsAuthUserItem>(user);
  if (auto err = checkReloadUser(item)) return {nullptr, err};
  // A caller beside this one may have stored it first: one entry stays.
  auto [kept, loaded] = accountlst.LoadOrStore(user, item);
  UserPtr stored = loaded ? Held<VrsAuthUserItem>(kept) : nullptr;
  return {stored ? stored : item, {}};
}

corekit::Error VrsAuthRedisPlg::checkReloadUser(const UserPtr& item) {
  {
    std::shared_lock r(item->lk);
    if (Fresh(*item, corekit::Now())) return {};
  }
  if (!redisIns.Valid()) return corekit::NewError("redis尚未创建连接");
  const std::string key = accountKey(item->User);
  std::unique_lock w(item->lk);
  // Another caller may have read it while this one waited.
  if (Fresh(*item, corekit::Now())) return {};
  item->RedisUserKey = key;
  item->RedisUserSessionLstKey = key + "-session";
  auto [text, err] = redisIns.ExecWithStrErr([&key](RedisView& v) { return v.op->HStringByName(key, "info"); });
  // An account Redis does not hold is refused as such, not with the
  // client's word for a missing key.
  if (err == redis::ErrNil) return corekit::NewError("用户不存在");
  if (err) return err;
  auto [rec, perr] = wrapper::NewSVFromBuf(text);
  if (text.empty() || perr || !rec) return corekit::NewError("非法的用户数据信息");
  item->ReloadData(rec);
  item->ReloadT = corekit::Now();
  return {};
}

SessionPtr VrsAuthRedisPlg::newSession(const std::string& id) {
  return std::make_shared<VrsAuthSession>(id, sess_obj_cnt);
}

SessionPtr VrsAuthRedisPlg::checkGetSession(const std::string& id, bool create) {
  if (!create) {
    auto [v, found] = sesslst.Load(id);
    return found ? Held<VrsAuthSession>(v) : nullptr;
  }
  return Held<VrsAuthSession>(sesslst.LoadOrStoreFunc(
      id, [&] { return std::any(newSession(id)); }, nullptr));
}

std::pair<UserPtr, corekit::Error> VrsAuthRedisPlg::AccountLogin(const SessionPtr& s) {
  std::string user, encoded;
  {
    std::lock_guard l(s->mu);
    user = s->ClientId;
  }
  // The account hash holds the record under "info".
  if (s->SessionId == "info") return {nullptr, corekit::NewError("非法的sessionid")};
  auto [item, err] = loadUser(user);
  if (err) {
    LogWarnMessage(2, "[%s]重载用户[%s]信息异常:%s", PlugId, user, err.Error());
    return {nullptr, err};
  }
  if (!redisIns.Valid()) return {nullptr, corekit::NewError("redis尚未创建连接")};
  AccountRecord rec = item->Record();
  std::string pass, service, agent, fromIp, loginData;
  corekit::Time start;
  {
    std::lock_guard l(s->mu);
    pass = s->Pass;
    service = s->ReqService;
    agent = s->UserAgent;
    fromIp = s->FromIp;
    loginData = s->LoginData;
    start = s->StartTime;
    encoded = s->Encode();
  }
  if (auto [ok, why] = rec.CheckCanAccess(pass, service); !ok) {
    if (!StateKnown(rec.State)) LogWarnMessage(2, "[%s]帐号状态[%d]无效, 拒绝登录", user, rec.State);
    return {item, corekit::NewError(why)};
  }
  if (!rec.DeviceID.empty() && agent != rec.DeviceID) return {item, corekit::NewError("设备ID不匹配")};
  bool activated = false;
  {
    std::unique_lock w(item->lk);
    if (item->rec.State == kStateInactive && item->rec.ActiveType == 1) {
      item->rec.State = kStateInUse;
      item->rec.StartTime = corekit::Now();
      activated = true;
    }
  }
  if (activated) {
    corekit::StrMap notice{{"t0", std::to_string(corekit::NowUnix())},
                           {"user", user},
                           {"dura-raw", rec.DuraRaw},
                           {"dura", std::to_string(rec.Dura / corekit::Minute)},
                           {"id", rec.Id},
                           {"fromip", fromIp},
                           {"deviceid", agent},
                           {"type", "active"}};
    queueNotice(std::move(notice));
  }
  AccountKeys keys = KeysOf(*item);
  std::pair<LoginAdmit, corekit::Error> admit{{}, redis::ErrNoClient};
  redisIns.Exec([&](RedisView& v) { admit = v.AdmitLogin(keys.set, keys.hash, s->SessionId, rec.MaxOnline, encoded); });
  if (admit.second) return {item, admit.second};
  const LoginAdmit& a = admit.first;
  item->Online = static_cast<int32_t>(a.setSize);
  if (!a.popped.empty()) {
    onSessionKickOut(item, s, a.popped);
    item->Online--;
    onlinecnt--;
  }
  if (a.added) {
    item->Online++;
    onlinecnt++;
  }
  sesslst.Store(s->SessionId, s);
  std::unique_lock w(item->lk);
  item->FromIp = fromIp;
  item->UserAgent = agent;
  item->LoginT = start;
  item->LoginData = loginData;
  item->LoginTimes++;
  return {item, {}};
}

void VrsAuthRedisPlg::onSessionKickOut(const UserPtr& item, const SessionPtr& s, const std::string& pushedOut) {
  std::string fromIp, loginData;
  {
    std::lock_guard l(s->mu);
    fromIp = s->FromIp;
    loginData = s->LoginData;
  }
  LogWarnMessage(2, "[%s][%s]被挤, 新的连接[%s][%s]进入, logindata:%s", item->User, pushedOut, s->SessionId, fromIp,
                 loginData);
  // A rover of this process is cut now; the notice reaches the others.
  if (pushedOut != s->SessionId) vekcomm::LocalKickOut(pushedOut, item->User);
  auto pub = notifier();
  if (!pub) return;
  pub->CheckPubJSONFunc("", 0, [&](wrapper::SuperValue& v) {
    v.SetKeyString("action", "kickout");
    v.SetKeyString("sessionid", pushedOut);
    v.SetKeyString("clientid", item->User);
    v.SetKeyInt("ts", corekit::NowUnix());
    v.SetKeyString("reason", corekit::Sprintf("新的连接[%s][%s]进入", s->SessionId, fromIp));
  });
}

std::pair<SessionPtr, corekit::Error> VrsAuthRedisPlg::AccountPing(const std::string& sid, const std::string& user,
                                                                   const std::string& data,
                                                                   const corekit::StrMap* rover) {
  if (!configured) return {nullptr, {}};
  auto [item, err] = loadUser(user);
  if (err) {
    LogWarnMessage(2, "[%s]重载用户[%s]信息异常:%s", PlugId, user, err.Error());
    return {nullptr, {}};
  }
  if (!redisIns.Valid()) return {nullptr, {}};
  const AccountRecord rec = item->Record();
  if (rec.State != kStateInUse) {
    RemoveUserSession(item, sid, "账号已经停用", 1);
    return {nullptr, corekit::Errorf("帐号已经停用, %s", user)};
  }
  const AccountKeys keys = KeysOf(*item);
  SessionPtr s = checkGetSession(sid, true);
  const corekit::Time now = corekit::Now();
  std::unique_lock sl(s->mu);
  if (s->ClientId.empty()) s->ClientId = user;
  if (!TimeSet(s->StartTime)) {
    auto [text, err] = redisIns.ExecWithStrErr([&](RedisView& v) { return v.op->HStringByName(keys.hash, sid); });
    if (!err && !text.empty()) s->Decode(text);
    if (!TimeSet(s->StartTime)) {
      // Released while its rover lives on (a sweep during a Redis outage):
      // the record is made again whole, from what the front end says.
      s->StartTime = now;
      if (rover) TakeRoverFields(*s, *rover);
    }
  }
  const corekit::Time lastTime = s->LastTime;
  const std::string lastData = s->Data;
  s->LastTime = now;
  s->Data = data;
  const std::string encoded = s->Encode();
  std::pair<PingAdmit, corekit::Error> admit{{}, redis::ErrNoClient};
  redisIns.Exec([&](RedisView& v) { admit = v.AdmitPing(keys.set, keys.hash, sid, rec.MaxOnline, encoded); });
  if (admit.second) {
    // Redis trouble never drops a rover.
    s->LastTime = lastTime;
    s->Data = lastData;
    return {s, {}};
  }
  const PingAdmit& a = admit.first;
  if (a.kind == PingAdmit::kFull || a.kind == PingAdmit::kAddedLimited) item->Online = static_cast<int32_t>(a.setSize);
  if (a.kind == PingAdmit::kFull) {
    s->LastTime = lastTime;
    s->Data = lastData;
    sl.unlock();
    RemoveUserSession(item, sid, "SESSION已经下线", 0);
    return {nullptr, corekit::Errorf("SESSION已经下线, %s:%s", user, sid)};
  }
  if (a.added) item->Online++;
  sl.unlock();
  std::unique_lock w(item->lk);
  item->LastDataT = now;
  item->Data = data;
  return {s, {}};
}

bool VrsAuthRedisPlg::RemoveUserSession(const UserPtr& item, const std::string& sid, const std::string& reason,
                                        int logflag) {
  if (!redisIns.Valid()) return false;
  const AccountKeys keys = KeysOf(*item);
  auto [n, err] = redisIns.ExecWithI64Err([&](RedisView& v) { return v.op->SDel(keys.set, corekit::MakeArgs(sid)); });
  const bool removed = !err && n > 0;
  if (removed) {
    item->Online--;
    onlinecnt--;
    LogInfoMessage(0, "[%s][%s][%s]session释放,reason:%s", PlugId, AccountName(*item), sid, ReasonText(reason));
    std::unique_lock w(item->lk);
    item->Reason = corekit::Sprintf("[%s]:%s", corekit::NowString(), reason);
  } else if (logflag == 1 && err) {
    LogWarnMessage(2, "[%s][%s][%s]session释放,reason:%s, 异常:%s", PlugId, AccountName(*item), sid, ReasonText(reason),
                   err.Error());
  } else if (logflag == 1) {
    LogWarnMessage(2, "[%s][%s][%s]session释放,reason:%s, 异常:session不存在", PlugId, AccountName(*item), sid,
                   ReasonText(reason));
  }
  redisIns.ExecWithI64Err([&](RedisView& v) { return v.op->HDel(keys.hash, sid); });
  sesslst.Remove(sid);
  return removed;
}

void VrsAuthRedisPlg::AccountRelease(const std::string& sid, const std::string& user, const std::string& reason) {
  auto [item, err] = loadUser(user);
  if (err) {
    LogWarnMessage(2, "[%s][%s][%s]重载用户信息异常:%s, reason:%s", PlugId, user, sid, err.Error(), ReasonText(reason));
    return;
  }
  RemoveUserSession(item, sid, reason, 1);
}

void VrsAuthRedisPlg::releaseHeldSessions(const std::string& reason) {
  std::vector<std::pair<std::string, std::string>> held;  // (id, user)
  sesslst.Range([&](const std::any&, const std::any& value) {
    if (SessionPtr s = Held<VrsAuthSession>(value)) {
      std::lock_guard l(s->mu);
      held.emplace_back(s->SessionId, s->ClientId);
    }
    return true;
  });
  for (const auto& [sid, user] : held) AccountRelease(sid, user, reason);
}

void VrsAuthRedisPlg::checkOffline() {
  const corekit::Time now = corekit::Now();
  int32_t online = 0;
  std::vector<std::pair<std::string, std::string>> overdue;  // (id, user)
  sesslst.Range([&](const std::any&, const std::any& value) {
    SessionPtr s = Held<VrsAuthSession>(value);
    if (!s) return true;
    std::lock_guard l(s->mu);
    if (s->PingOverdue(now)) {
      overdue.emplace_back(s->SessionId, s->ClientId);
    } else {
      online++;
    }
    return true;
  });
  // Released here, on the upkeep's own worker, before the count is
  // stored: a release afterwards would lower the fresh count once more.
  for (auto& [sid, user] : overdue) AccountRelease(sid, user, "超时未收到PING");
  onlinecnt = online;
  // Sessions of an instance that is gone have nobody to release them.
  const std::string prefix = settings().redisKeyPrefix;
  std::pair<int64_t, corekit::Error> swept{0, {}};
  redisIns.Exec([&](RedisView& v) { swept = v.SweepStale(prefix); });
  if (swept.second) {
    LogWarnMessage(2, "清理过期session异常:%s", swept.second.Error());
  } else if (swept.first > 0) {
    LogInfoMessage(2, "清理过期session:%d", swept.first);
  }
}

}  // namespace authredis
