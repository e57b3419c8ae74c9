/*
 * Turns the URL-form texts of login, ping and logout into calls on account sessions, and builds
 * the login reply. Each entry point decodes its text into a map and checks the ids it needs before
 * it goes on to the account call. Login fills a new session first, hands it to AccountLogin, then
 * answers from a copy of the account record. Ping stores byte counts only after AccountPing has
 * returned a session.
 */
#include <charconv>

#include "corekit/clock.h"
#include "pkg/authredis/account_reply.h"
#include "pkg/authredis/auth_plg.h"

namespace authredis {
namespace {

// The text as a signed decimal, or none.
bool ParseCount(const corekit::StrMap& m, const char* key, int64_t& out) {
  auto it = m.find(key);
  if (it == m.end() || it->second.empty()) return false;
  const std::string& t = it->second;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // The whole text must be digits with an optional minus: "12x" stops at the x and is refused. out
  // may already be changed then, so callers read it only on true.
  return ec == std::errc() && end == t.data() + t.size();
}

}  // namespace

// Text that doesn't parse leaves m as it was. A member named "attr" is itself URL-form text and is
// spread into m; other members replace entries of the same name.
void reloadAttrS(corekit::StrMap& m, const std::string& text) {
  if (text.empty()) return;
  auto [v, err] = wrapper::NewSVFromBuf(text);
  if (err || !v) return;
  v.Range([&m](std::string_view key, const wrapper::SuperValue& member) {
    if (key == "attr") {
      m.URLFormDecode(member.String());
    } else {
      m[std::string(key)] = member.String();
    }
    return true;
  });
}

// A missing or malformed count keeps the earlier value. Both targets are atomics, so mu isn't
// needed.
void TakeByteCounts(VrsAuthSession& s, const corekit::StrMap& m) {
  int64_t n = 0;
  if (ParseCount(m, "recvbytes", n)) s.RecvBytes = n;
  if (ParseCount(m, "sendbytes", n)) s.SendBytes = n;
}

// Absent text entries clear their fields, while an absent pinginterval keeps the current one. The
// caller holds s.mu.
void TakeRoverFields(VrsAuthSession& s, const corekit::StrMap& m) {
  s.UserAgent = m.StringByName("useragent", "");
  s.ReqService = m.StringByName("reqservice", "");
  s.FromIp = m.StringByName("from", "");
  s.LoginData = m.StringByName("logindata", "");
  // The interval the front end pings at: a session counts until two
  // pings are missed, not two of a longer interval.
  if (int64_t ms = 0; ParseCount(m, "pinginterval", ms)) s.SetPingInterval(ms * corekit::Millisecond);
}

std::pair<std::string, corekit::Error> VrsAuthRedisPlg::Login(const std::string& text) {
  corekit::StrMap m;
  m.URLFormDecode(text);
  const std::string sid = m.StringByName("sid", "");
  if (sid.empty()) return {"", corekit::NewError("缺少sessionid参数")};
  SessionPtr s = newSession(sid);
  {
    std::lock_guard l(s->mu);
    s->ClientId = m.StringByName("user", "");
    s->Pass = m.StringByName("pass", "");
    TakeRoverFields(*s, m);
    s->StartTime = corekit::Now();
    // Counted from the login, so that the offline check spares a rover
    // whose first GGA is still on its way.
    s->LastTime = s->StartTime;
  }
  auto [item, err] = AccountLogin(s);
  if (err) return {"", err};
  if (!item) return {"", corekit::NewError("redis尚未创建连接")};
  // One copy taken under the account's lock, so the reply never mixes two states of the record.
  const AccountRecord rec = item->Record();
  corekit::StrMap reply;
  reply["user"] = item->User;
  reply["sid"] = sid;
  reply["traceflag"] = std::to_string(rec.TraceFlag);
  reply["exptime"] = std::to_string(rec.Exp.Unix());
  reply["owneruser"] = rec.OwnerUserID;
  reloadAttrS(reply, rec.AppAttr);
  reloadAttrS(reply, rec.Attr);
  // Set after both attribute texts, so neither can replace the key.
  reply["appkey"] = rec.AppKey;
  return {reply.URLEncode0(), {}};
}

std::pair<std::string, corekit::Error> VrsAuthRedisPlg::Ping(const std::string& text) {
  corekit::StrMap m;
  m.URLFormDecode(text);
  const std::string sid = m.StringByName("sid", "");
  const std::string user = m.StringByName("user", "");
  if (sid.empty()) return {"", corekit::NewError("参数异常:SessionID为空")};
  if (user.empty()) return {"", corekit::NewError("参数异常:帐号ID为空")};
  auto [s, err] = AccountPing(sid, user, m.StringByName("data", ""), &m);
  if (s) TakeByteCounts(*s, m);
  return {"", err};
}

void VrsAuthRedisPlg::Logout(const std::string& text) {
  corekit::StrMap m;
  m.URLFormDecode(text);
  const std::string sid = m.StringByName("sid", "");
  const std::string user = m.StringByName("user", "");
  // Nothing is released unless both ids are present, and the caller isn't told.
  if (sid.empty() || user.empty()) return;
  AccountRelease(sid, user, m.StringByName("reason", ""));
}

}  // namespace authredis
