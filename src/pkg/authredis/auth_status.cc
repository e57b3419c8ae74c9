#include <algorithm>

#include "corekit/bytes.h"
#include "corekit/clock.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/status_page.h"
#include "pkg/authredis/auth_plg.h"

namespace authredis {
namespace {

constexpr std::string_view kMask = "********";

struct TreeRelease {
  wrapper::SuperValue& v;
  ~TreeRelease() {
    if (v) v.Clear();
  }
};

// Local time text, "" when not set.
std::string TimeText(const corekit::Time& t) { return TimeSet(t) ? corekit::DateTimeString(t.Local()) : ""; }
// Local time text; the zero time as 0001-01-01 00:00:00.
std::string AnyTimeText(const corekit::Time& t) { return corekit::DateTimeString(t.IsZero() ? t : t.Local()); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int64_t Limit(const wrapper::SuperValue& req) { return std::max<int64_t>(req.AsInt64("n", 100), 1); }

template <class T>
std::vector<std::shared_ptr<T>> Values(const utils::GSyncMapGroup& m) {
  std::vector<std::shared_ptr<T>> out;
  m.Range([&out](const std::any&, const std::any& v) {
    if (const auto* p = std::any_cast<std::shared_ptr<T>>(&v); p && *p) out.push_back(*p);
    return true;
  });
  return out;
}

}  // namespace

std::any VrsAuthRedisPlg::statusAccounts(const wrapper::SuperValue& req) {
  const std::string search = req.StringByName("searchval", "");
  struct Row {
    UserPtr item;
    int32_t online;
  };
  std::vector<Row> rows;
  for (auto& item : Values<VrsAuthUserItem>(accountlst)) {
    std::shared_lock r(item->lk);
    const AccountRecord& a = item->rec;
    if (search.empty() || Contains(item->User, search) || Contains(a.DeviceID, search) || a.DeviceType == search ||
        a.AppKey == search || Contains(a.Attr, search)) {
      rows.push_back({item, item->Online.load()});
    }
  }
  std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    return x.online != y.online ? x.online > y.online : x.item->User < y.item->User;
  });
  auto list = wrapper::NewSVArray();
  const int64_t n = Limit(req);
  for (size_t i = 0; i < rows.size() && static_cast<int64_t>(i) < n; i++) {
    const auto& item = rows[i].item;
    std::shared_lock r(item->lk);
    const AccountRecord& a = item->rec;
    auto o = list.AppendObject();
    o.SetKeyInt("sn", static_cast<int64_t>(i) + 1);
    o.SetKeyString("id", a.Id);
    o.SetKeyString("user", item->User + ":" + std::string(kMask));
    o.SetKeyString("deviceid", a.DeviceID);
    o.SetKeyString("devicetype", a.DeviceType);
    o.SetKeyString("online", corekit::Sprintf("%d/%d", rows[i].online, a.MaxOnline));
    o.SetKeyString("starttime", TimeText(a.StartTime));
    o.SetKeyString("exp", TimeText(a.Exp));
    o.SetKeyString("dura", corekit::Sprintf("%s(%s)", a.DuraRaw, utils::HumanDuration(a.Dura)));
    o.SetKeyString("attr", a.Attr);
    o.SetKeyInt("state", a.State);
    o.SetKeyString("appkey", a.AppKey);
    o.SetKeyString("appsecret", kMask);
    o.SetKeyString("appattr", a.AppAttr);
    o.SetKeyInt("bindtype", a.BindType);
    o.SetKeyInt("activetype", a.ActiveType);
    o.SetKeyString("fromip", item->FromIp);
    o.SetKeyString("logindata", item->LoginData);
    o.SetKeyString("logintimes", corekit::Sprintf("%d[%s]", item->LoginTimes, TimeText(item->LoginT)));
    o.SetKeyString("lastdata", corekit::Sprintf("%s:%s", AnyTimeText(item->LastDataT), item->Data));
    o.SetKeyString("reason", item->Reason);
  }
  return list;
}

std::any VrsAuthRedisPlg::statusSessions(const wrapper::SuperValue& req) {
  const std::string search = req.StringByName("searchval", "");
  struct Row {
    SessionPtr s;
    std::string client;
    corekit::Time start;
  };
  std::vector<Row> rows;
  for (auto& s : Values<VrsAuthSession>(sesslst)) {
    std::lock_guard l(s->mu);
    if (search.empty() || Contains(s->ClientId, search) || Contains(s->SessionId, search) || s->ReqService == search) {
      rows.push_back({s, s->ClientId, s->StartTime});
    }
  }
  std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    return x.client != y.client ? x.client < y.client : x.start.Before(y.start);
  });
  auto list = wrapper::NewSVArray();
  const int64_t n = Limit(req);
  for (size_t i = 0; i < rows.size() && static_cast<int64_t>(i) < n; i++) {
    const auto& s = rows[i].s;
    std::lock_guard l(s->mu);
    auto o = list.AppendObject();
    o.SetKeyInt("sn", static_cast<int64_t>(i) + 1);
    o.SetKeyString("starttime", TimeText(s->StartTime));
    o.SetKeyString("sessionid", s->SessionId);
    o.SetKeyString("clientid", s->ClientId);
    o.SetKeyString("deviceid", s->UserAgent);
    o.SetKeyString("data", s->Data);
    o.SetKeyInt("recvbytes", s->RecvBytes.load());
    o.SetKeyInt("sendbytes", s->SendBytes.load());
    o.SetKeyString("lasttime", TimeText(s->LastTime));
    o.SetKeyString("logindata", s->LoginData);
  }
  return list;
}

std::any VrsAuthRedisPlg::statusAccount(const wrapper::SuperValue& req) {
  auto out = wrapper::NewSVObject();
  auto fail = [&out](const std::string& msg) {
    out.SetKeyInt("code", -1);
    out.SetKeyString("msg", msg);
    return out;
  };
  const std::string user = req.StringByName("user", "");
  if (user.empty()) return fail("请指定查询用户");
  auto item = std::make_shared<VrsAuthUserItem>(user);
  if (auto err = checkReloadUser(item)) return fail(err.Error());
  const std::string hashKey = item->RedisUserKey, setKey = item->RedisUserSessionLstKey;
  std::vector<std::string> ids;
  corekit::Error err = redis::ErrNoClient;
  redisIns.Exec([&](RedisView& v) { std::tie(ids, err) = v.op->GetSetMemberList(setKey); });
  if (err) return fail(err.Error());
  AccountRecord a = item->Record();
  out.SetKeyString("user", user);
  out.SetKeyString("pass", kMask);
  out.SetKeyString("attr", a.Attr);
  out.SetKeyString("device", a.DeviceID);
  out.SetKeyString("devicetype", a.DeviceType);
  out.SetKeyInt("activetype", a.ActiveType);
  out.SetKeyString("starttime", AnyTimeText(a.StartTime));
  out.SetKeyString("exp", AnyTimeText(a.Exp));
  out.SetKeyInt("state", a.State);
  out.SetKeyString("online", corekit::Sprintf("%d/%d", item->Online.load(), a.MaxOnline));
  const corekit::Time now = corekit::Now();
  for (const auto& sid : ids) {
    auto [text, rerr] = redisIns.ExecWithStrErr([&](RedisView& v) { return v.op->HStringByName(hashKey, sid); });
    if (rerr || text.empty()) continue;
    VrsAuthSession s(sid, nullptr);
    s.Decode(text);
    if (TimeSet(s.StartTime) && s.PingOverdue(now)) {
      RemoveUserSession(item, sid, "超时断线", 1);
      continue;
    }
    out.SetKeyString("S-" + sid, text);
  }
  auto [count, cerr] = redisIns.ExecWithI64Err([&](RedisView& v) { return v.op->SLen(setKey); });
  if (!cerr) item->Online = static_cast<int32_t>(count);
  out.SetKeyString("online", corekit::Sprintf("%d/%d", item->Online.load(), a.MaxOnline));
  std::shared_lock r(item->lk);
  out.SetKeyString("logint", utils::DateTimeString3(item->LoginT));
  out.SetKeyString("logindata", item->LoginData);
  out.SetKeyString("data", item->Data);
  out.SetKeyString("lastdatat", utils::DateTimeString3(item->LastDataT));
  out.SetKeyString("reason", item->Reason);
  return out;
}

wrapper::SuperValue VrsAuthRedisPlg::statusObject() {
  const Settings conf = settings();
  const ReloadState st = reloadState();
  auto o = wrapper::NewSVObject();
  o.SetKeyInt("sess-alive-cnt", sess_obj_cnt->load());
  o.SetKeyInt("online", onlinecnt.load());
  o.SetKeyInt("sesslst", sesslst.Count());
  o.SetKeyString("redis-inner", redisConfText());
  o.SetKeyString("redis-keyprefix", conf.redisKeyPrefix);
  o.SetKeyString("url", conf.url);
  o.SetKeyString("lastreload", utils::DateTimeString3(st.lastreloadtime));
  o.SetKeyString("reload-msg", st.lastReloadMsg);
  o.SetKeyString("last-warn", st.lastWarn);
  o.SetKeyString("active-url", conf.activeUrl);
  o.SetKeyString("bindUrl", conf.bindUrl);
  o.SetKeyString("now", corekit::NowString());
  return o;
}

std::any VrsAuthRedisPlg::DoStatusRequestRequest(const corekit::Args& args) {
  auto [req, err] = plgbase::NewSVArgs(true, args);
  TreeRelease release{req};
  const int64_t type = req ? req.AsInt64("type", 0) : 0;
  switch (type) {
    case 1:
      return statusAccounts(req);
    case 2:
      return statusSessions(req);
    case 3:
      ReloadData(req.AsInt64("all", 0));
      return std::string("succ");
    case 4:
      return statusAccount(req);
    case 97:
      // The low byte 255 (-1 among them) only reads the level.
      if (const int64_t lvl = req.AsInt64("lvl", -1); (lvl & 0xFF) != 0xFF)
        msgShowLvl = static_cast<int8_t>(lvl & 0xFF);
      return corekit::Sprintf("{\"code\":0,\"lvl\":%d}", msgShowLvl.load());
    case 98:
      return msglst.Get();
    case 99:
      return statusObject();
    default:
      return corekit::Bytes(plgbase::IndexPage({{"status?type=99", "status"},
                                                {"status?type=98&n=100&searchval=", "msglist"},
                                                {"status?type=97&lvl=", "msgshowlvl"},
                                                {"status?type=1&n=100&selflag=-1&searchval=", "lst"},
                                                {"status?type=2&n=100&selflag=-1&searchval=", "sesslst"},
                                                {"status?type=3&all=1", "reload"},
                                                {"status?type=4&user=", "userdetail"}}));
  }
}

}  // namespace authredis
