#include <mutex>

#include "corekit/clock.h"
#include "pkg/authredis/account_reply.h"
#include "pkg/authredis/auth_plg.h"

namespace authredis {
namespace {

const corekit::StrMap* MapArg(const corekit::Args& args) {
  if (args.empty()) return nullptr;
  if (const auto* m = std::any_cast<corekit::StrMap>(&args[0])) return m;
  if (const auto* p = std::any_cast<corekit::StrMap*>(&args[0])) return *p;
  if (const auto* sp = std::any_cast<std::shared_ptr<corekit::StrMap>>(&args[0])) return sp->get();
  return nullptr;
}

void ReplyAccount(PrjHttpUtils::HttpRec& rec, const AccountRecord& a) {
  rec.ResponseJSONValues("code", 0, "traceflag", a.TraceFlag, "exptime", a.Exp.Unix(), "userid", a.OwnerUserID, "attr",
                         a.Attr, "appattr", a.AppAttr, "appkey", a.AppKey);
}

void ReplyFailure(PrjHttpUtils::HttpRec& rec, int64_t errcode, const std::string& msg) {
  rec.ResponseJSONValues("code", -1, "errcode", errcode, "msg", msg);
}

// Fills a new session from the login values; get reads one by name.
template <class Get>
SessionPtr FillSession(SessionPtr s, Get&& get) {
  std::lock_guard l(s->mu);
  s->ClientId = get("clientid");
  s->Pass = get("pass");
  s->UserAgent = get("useragent");
  s->ReqService = get("reqservice");
  s->FromIp = get("fromip");
  s->LoginData = get("logindata");
  s->StartTime = corekit::Now();
  s->LastTime = s->StartTime;
  return s;
}

}  // namespace

void VrsAuthRedisPlg::onHttpLogin(PrjHttpUtils::HttpRec& rec) {
  const std::string sid = rec.QryAsString("sessionid", "");
  if (sid.empty()) return ReplyFailure(rec, 101, "缺少sessionid");
  SessionPtr s = FillSession(newSession(sid), [&rec](const char* k) { return rec.QryAsString(k, ""); });
  {
    std::lock_guard l(s->mu);
    s->SetPingInterval(rec.QryAsInt64("ping-interval", 60) * corekit::Second);
  }
  auto [item, err] = AccountLogin(s);
  if (!err && !item) err = corekit::NewError("redis尚未创建连接");
  if (err) {
    LogWarnMessage(2, "[%s]认证失败:%s, req:%s, logdata:%s", rec.QryAsString("clientid", ""), err.Error(),
                   rec.QryAsString("fromip", ""), rec.QryAsString("logindata", ""));
    return ReplyFailure(rec, 102, err.Error());
  }
  ReplyAccount(rec, item->Record());
}

void VrsAuthRedisPlg::onHttpPing(PrjHttpUtils::HttpRec& rec) {
  corekit::StrMap m;
  for (const char* k : {"sessionid", "clientid", "data", "recvbytes", "sendbytes"}) m[k] = rec.QryAsString(k, "");
  if (auto err = OperaAction(1, corekit::MakeArgs(m))) return ReplyFailure(rec, 102, err.Error());
  rec.ResponseJSONValues("code", 0);
}

void VrsAuthRedisPlg::onHttpLogout(PrjHttpUtils::HttpRec& rec) {
  corekit::StrMap m;
  for (const char* k : {"sessionid", "clientid", "disinfo"}) m[k] = rec.QryAsString(k, "");
  if (auto err = OperaAction(2, corekit::MakeArgs(m))) return rec.ResponseJSONValues("code", -1, "msg", err.Error());
  rec.ResponseJSONValues("code", 0);
}

void VrsAuthRedisPlg::onHttpQuery(PrjHttpUtils::HttpRec& rec) {
  const std::string user = rec.QryAsString("clientid", "");
  auto [item, err] = loadUser(user);
  if (err) {
    return rec.ResponseJSONValues("code", -1, "msg", corekit::Sprintf("重载用户[%s]信息异常:%s", user, err.Error()));
  }
  ReplyAccount(rec, item->Record());
}

void VrsAuthRedisPlg::onHttpSDKAuth(PrjHttpUtils::HttpRec& rec) {
  const std::string device = rec.QryAsString("deviceid", "");
  const std::string appKey = rec.QryAsString("appkey", "");
  const std::string appSecret = rec.QryAsString("appsecret", "");
  const std::string deviceType = rec.QryAsString("devicetype", "");
  // Binding is by key and secret: an account without them (empty equals
  // empty) would hand out its password to anyone naming a device.
  if (device.empty() || appKey.empty() || appSecret.empty()) return ReplyFailure(rec, 1, "参数不完整");
  auto credentials = [&rec](const UserPtr& item, const AccountRecord& a) {
    rec.ResponseJSONValues("code", 0, "user", item->User, "pass", a.Pass, "attr", a.Attr, "appattr", a.AppAttr,
                           "appkey", a.AppKey);
  };
  auto activated = [](const AccountRecord& a) { return a.ActiveType != 0 || a.State == kStateInUse; };
  auto [known, found] = devicelst.Load(device);
  if (const auto* item = found ? std::any_cast<UserPtr>(&known) : nullptr; item && *item) {
    const AccountRecord a = (*item)->Record();
    if (!SameSecret(appKey, a.AppKey) || !SameSecret(appSecret, a.AppSecret)) {
      return ReplyFailure(rec, 10, "app认证失败");
    }
    if (!activated(a)) return ReplyFailure(rec, 12, "账号未激活");
    if (a.State == kStateInUse && a.IsExpired()) return ReplyFailure(rec, 13, "帐号已经过期");
    return credentials(*item, a);
  }
  int64_t code = 14;
  UserPtr match;
  accountlst.Range([&](const std::any&, const std::any& value) {
    const auto* item = std::any_cast<UserPtr>(&value);
    if (!item || !*item) return true;
    SDKBindResult r = (*item)->TrySDKBind(appKey, appSecret, device, deviceType);
    if (r.code == 1) code = 11;
    if (!r.match) return true;
    match = *item;
    if (r.bound) {
      devicelst.Store(device, match);
      queueNotice(corekit::StrMap{{"t0", std::to_string(corekit::NowUnix())},
                                  {"user", match->User},
                                  {"id", match->Record().Id},
                                  {"deviceid", device},
                                  {"devicetype", deviceType},
                                  {"type", "bind"}});
    }
    return false;
  });
  if (!match) return ReplyFailure(rec, code, "绑定失败");
  const AccountRecord a = match->Record();
  if (!activated(a)) return ReplyFailure(rec, 12, "账号未激活");
  credentials(match, a);
}

plgnet::HttpResult VrsAuthRedisPlg::OnHttpDo(plgnet::PlgHttpRec& rec) {
  const int64_t action = rec.QryAsInt64("action", 0);
  if (action == 0) onHttpLogin(rec);
  if (action == 1 && rec.QryAsInt64("state", 0) == 1) {
    onHttpLogout(rec);
  } else if (action == 1) {
    onHttpPing(rec);
  }
  return {};
}

std::any VrsAuthRedisPlg::GetValue(int64_t code, const corekit::Args& args) {
  const corekit::StrMap* in = MapArg(args);
  if (code != 1 || !in) return {};
  corekit::StrMap m = *in;
  const std::string sid = m.StringByName("sessionid", "");
  if (sid.empty()) return corekit::NewError("缺少sessionid参数");
  SessionPtr s = FillSession(newSession(sid), [&m](const char* k) { return m.StringByName(k, ""); });
  auto [item, err] = AccountLogin(s);
  if (!err && !item) err = corekit::NewError("redis尚未创建连接");
  if (err) return err;
  const AccountRecord a = item->Record();
  m["traceflag"] = std::to_string(a.TraceFlag);
  m["exptime"] = std::to_string(a.Exp.Unix());
  m["userid"] = a.OwnerUserID;
  m["attr"] = a.Attr;
  m["appattr"] = a.AppAttr;
  m["appkey"] = a.AppKey;
  return m;
}

corekit::Error VrsAuthRedisPlg::OperaAction(int64_t action, const corekit::Args& args) {
  const corekit::StrMap* m = MapArg(args);
  if (!m) return {};
  const std::string sid = m->StringByName("sessionid", "");
  const std::string user = m->StringByName("clientid", "");
  if (action == 1) {
    if (sid.empty()) return corekit::NewError("参数异常:SessionID为空");
    if (user.empty()) return corekit::NewError("参数异常:帐号ID为空");
    auto [s, err] = AccountPing(sid, user, m->StringByName("data", ""));
    if (s) TakeByteCounts(*s, *m);
    return err;
  }
  if (action == 2) {
    if (sid.empty()) return corekit::NewError("sessionid为空");
    if (user.empty()) return corekit::NewError("期望账号类型为空");
    AccountRelease(sid, user, m->StringByName("disinfo", ""));
  }
  return {};
}

}  // namespace authredis
