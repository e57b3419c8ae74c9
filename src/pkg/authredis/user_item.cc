/*
 * Applies account records to the in-process item and decides who may use the account. ReloadData
 * overwrites the fields from a parsed record and expects the caller to hold lk for writing, while
 * the readers take lk shared and either copy the record out or run its checks under the lock. The
 * bind takes lk exclusively, because it may change the record it has just checked.
 */
#include "pkg/authredis/user_item.h"

#include <charconv>
#include <mutex>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/duration_text.h"

namespace authredis {
namespace {

// How long a local activation outweighs a record that still says inactive.
constexpr corekit::Duration kActivationGrace = 5 * corekit::Second;

// A missing member, or text that yields no time, keeps the current value.
corekit::Time TimeMember(const wrapper::SuperValue& rec, std::string_view key, const corekit::Time& cur) {
  if (!rec.Exists(key)) return cur;
  corekit::Time t = corekit::TryStrToTime(rec.StringByName(key, ""), corekit::Zone::Local(), corekit::Time());
  return t.IsZero() ? cur : t;
}

}  // namespace

bool SameSecret(std::string_view a, std::string_view b) {
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  // Unequal lengths already decide the result, but the loop still runs over the longer text, with
  // zero bytes standing in past the shorter one's end.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; i++) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

// A zero Exp never expires, and the moment of Exp itself still counts as valid.
bool AccountRecord::IsExpired() const { return !Exp.IsZero() && corekit::Now().After(Exp); }

std::pair<bool, std::string> AccountRecord::CheckCanAccess(const std::string& pass, const std::string& service) const {
  // A state outside the known three is held like a paused account: no
  // later ping could keep such a session.
  if (State == kStateSuspended || !StateKnown(State)) return {false, "帐号暂停使用"};
  // Checked before services and expiry, so a caller with a wrong password learns nothing about
  // either.
  if (!SameSecret(pass, Pass)) return {false, "用户密码错误!"};
  if (!Servicelst.empty()) {
    bool found = false;
    for (const auto& s : Servicelst) found = found || s == service;
    if (!found) return {false, "未经允许访问的源!"};
  }
  // Expiry refuses only accounts in use; an inactive account passes whatever its Exp.
  if (State == kStateInUse && IsExpired()) {
    return {false, corekit::Sprintf("帐号已经过期(%s)", corekit::DateTimeString2(Exp))};
  }
  return {true, ""};
}

void AccountRecord::SetDura(const std::string& text) {
  // An unchanged text keeps the Dura already worked out, so a refresh doesn't parse it again.
  if (text == DuraRaw) return;
  DuraRaw = text;
  int64_t days = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), days);
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && days >= 0) {
    // A plain count means days: "30" gives 720 hours. Negative numbers and texts with a unit go to
    // ParseDuraStr.
    Dura = days * 24 * corekit::Hour;
    return;
  }
  Dura = utils::ParseDuraStr(text);
}

void VrsAuthUserItem::ReloadData(const wrapper::SuperValue& r) {
  rec.Id = r.StringByName("fid", "");
  rec.Pass = r.StringByName("fpass", "");
  rec.StartTime = TimeMember(r, "fstarttime", rec.StartTime);
  rec.Exp = TimeMember(r, "fexpiretime", rec.Exp);
  if (r.Exists("fdeviceid")) rec.DeviceID = r.StringByName("fdeviceid", "");
  if (r.Exists("fdevicetype")) rec.DeviceType = r.StringByName("fdevicetype", "");
  std::string services = r.StringByName("fservicelist", "");
  rec.Servicelst.clear();
  if (!services.empty() && services != "*") {
    // Splits at each comma without trimming: "a,,b" gives "a", "" and "b", and a trailing comma
    // adds an empty entry.
    for (size_t from = 0;;) {
      const size_t cut = services.find(',', from);
      rec.Servicelst.push_back(services.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
      if (cut == std::string::npos) break;
      from = cut + 1;
    }
  }
  rec.OwnerUserID = r.StringByName("fowneruserid", "");
  rec.TraceFlag = r.AsInt64("ftraceflag", 0);
  rec.ActiveType = r.Int8ByName("factivetype", 1);
  rec.BindType = r.Int8ByName("fbindtype", 1);
  rec.AppKey = r.StringByName("fappkey", "");
  rec.AppSecret = r.StringByName("fappsecret", "");
  rec.AppAttr = r.StringByName("fappattr", "");
  rec.SetDura(r.StringByName("fdura", ""));
  const int8_t state = r.Int8ByName("fstate", 0);
  // Uses the StartTime just applied above. An account in use that started 3 s ago stays in use
  // although the record says inactive; at 6 s the record wins. A suspended state is taken at once.
  const bool justActivated =
      rec.State == kStateInUse && !rec.StartTime.IsZero() && corekit::Now().Sub(rec.StartTime) <= kActivationGrace;
  if (!(state == kStateInactive && justActivated)) rec.State = state;
  rec.MaxOnline = r.AsInt64("fmaxonline", 0);
  rec.Attr = r.StringByName("attr", "");
}

AccountRecord VrsAuthUserItem::Record() const {
  std::shared_lock r(lk);
  return rec;
}

bool VrsAuthUserItem::IsExpired() const {
  std::shared_lock r(lk);
  return rec.IsExpired();
}

std::pair<bool, std::string> VrsAuthUserItem::CheckCanAccess(const std::string& pass,
                                                             const std::string& service) const {
  std::shared_lock r(lk);
  return rec.CheckCanAccess(pass, service);
}

SDKBindResult VrsAuthUserItem::TrySDKBind(const std::string& appKey, const std::string& appSecret,
                                          const std::string& deviceId, const std::string& deviceType) {
  // Exclusive from the first check to the write, so two devices can't both find the account
  // unbound and bind it.
  std::unique_lock w(lk);
  // An empty DeviceID means unbound. This and the next two refusals return the default result,
  // code 9.
  if (!rec.DeviceID.empty() && rec.DeviceID != deviceId) return {};
  if (!SameSecret(appKey, rec.AppKey) || !SameSecret(appSecret, rec.AppSecret)) return {};
  if (rec.State == kStateSuspended || rec.IsExpired()) return {};
  if (rec.BindType != 1) return {false, false, 1};
  // Reached with the device already bound: a match, but nothing new to store.
  if (rec.DeviceID == deviceId) return {true, false, 2};
  rec.DeviceID = deviceId;
  rec.DeviceType = deviceType;
  return {true, true, 0};
}

}  // namespace authredis
