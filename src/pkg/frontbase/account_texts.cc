#include "pkg/frontbase/account_texts.h"

#include "pkg/frontbase/session_values.h"

namespace frontbase {
namespace {

// What the account plugin records of a rover, the interval it may wait
// for a ping included; a ping says it again, so that a session released
// while its rover lives on is recorded again whole.
const std::string& roverFields() {
  static const std::string& t = *new std::string(
      "&reqservice={{reqservice}}&from={{from}}&useragent={{useragent}}&pinginterval=" +
      std::to_string(kRecordedPingInterval / corekit::Millisecond));
  return t;
}
const std::string& loginTempl() {
  static const std::string& t = *new std::string("sid={{sid}}&user={{user}}&pass={{pass}}" + roverFields());
  return t;
}
const std::string& pingTempl() {
  static const std::string& t =
      *new std::string("sid={{sid}}&user={{user}}" + roverFields() + "&recvbytes={{recvBytes}}&sendbytes={{sendBytes}}");
  return t;
}
const char* const kLogoutTempl = "sid={{sid}}&user={{user}}&from={{from}}";

std::string fill(const std::string& templ, const AccountValues& values, bool withPass) {
  return FillTemplate(templ, [&](const std::string& n) { return values(n, withPass); });
}

}  // namespace

std::shared_ptr<vekcomm::Authenticator> AuthOf(const corekit::ObjectPtr& p) {
  return std::dynamic_pointer_cast<vekcomm::Authenticator>(p);
}

std::pair<std::string, corekit::Error> AccountLogin(vekcomm::Authenticator& auth, const AccountValues& values) {
  return auth.Login(fill(loginTempl(), values, true));
}

corekit::Error AccountPing(plgbase::InnerPlug& ref, RoverBase& s, const AccountValues& values) {
  // The gap is taken before the plugin is looked up, so that the timer
  // does not come back every tick for a rover whose plugin is missing.
  if (!s.TakePing(kPingInterval)) return {};
  auto auth = AuthOf(ref.CheckGetPlug());
  if (!auth) return {};
  return auth->Ping(fill(pingTempl(), values, false)).second;
}

void AccountLogout(plgbase::InnerPlug& ref, const AccountValues& values) {
  if (auto auth = AuthOf(ref.CheckGetPlug())) auth->Logout(fill(kLogoutTempl, values, false));
}

}  // namespace frontbase
