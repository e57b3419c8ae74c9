/*
 * Keeps a session's record text and its ping timing. Encode and Decode are a pair over the same
 * keys, so a key changed in one must change in the other; times travel as Unix seconds and the
 * interval as milliseconds. ClientId and Pass are not part of the record.
 */
#include "pkg/authredis/session.h"

#include "corekit/format.h"
#include "corekit/strmap.h"
#include "corekit/url_form.h"

namespace authredis {

VrsAuthSession::VrsAuthSession(std::string id, std::shared_ptr<std::atomic<int32_t>> counter)
    : SessionId(std::move(id)), counter_(std::move(counter)) {
  // Paired with the destructor; the class can't be copied, so each object is counted once.
  if (counter_) counter_->fetch_add(1);
}

VrsAuthSession::~VrsAuthSession() {
  if (counter_) counter_->fetch_sub(1);
}

std::string VrsAuthSession::Encode() const {
  return corekit::Sprintf(
      "starttime=%d&fromip=%s&lasttime=%d&pinginterval=%d&reqservice=%s&useragent=%s&logindata=%s&data=%s",
      StartTime.Unix(), corekit::UrlEncode0(FromIp), LastTime.Unix(), pingInterval / corekit::Millisecond, corekit::QueryEscape(ReqService),
      corekit::QueryEscape(UserAgent), corekit::QueryEscape(LoginData), corekit::QueryEscape(Data));
}

void VrsAuthSession::Decode(std::string_view text) {
  corekit::StrMap m;
  m.URLFormDecode(text);
  if (m.empty()) return;
  const int64_t start = m.IntByName("starttime", 0);
  const int64_t last = m.IntByName("lasttime", 0);
  // Zero, negative or absent times keep the current value.
  if (start > 0) StartTime = corekit::Time::FromUnix(start).Local();
  if (last > 0) LastTime = corekit::Time::FromUnix(last).Local();
  auto take = [&m](const char* key, std::string& field) {
    auto it = m.find(key);
    // An entry that is present but empty clears the field; an absent one keeps it.
    if (it != m.end()) field = it->second;
  };
  take("fromip", FromIp);
  take("logindata", LoginData);
  take("data", Data);
  take("useragent", UserAgent);
  take("reqservice", ReqService);
  // Unlike the other fields, an absent interval doesn't keep the old one: 0 becomes 60 s.
  SetPingInterval(m.IntByName("pinginterval", 0) * corekit::Millisecond);
}

void VrsAuthSession::SetPingInterval(corekit::Duration d) {
  pingInterval = d < kMinPingInterval ? kDefaultPingInterval : d;
}

bool VrsAuthSession::PingOverdue(const corekit::Time& now) const { return now.Sub(LastTime) > pingInterval; }

bool TimeSet(const corekit::Time& t) { return t.Unix() > 0 || (t.Unix() == 0 && t.Nanosecond() > 0); }

}  // namespace authredis
