// The texts a front end sends for a rover to its account plugin ("auth",
// vekcomm::Authenticator): URL-form, filled with the session's values. The
// ping carries the rover's byte counts for the account's session record.
// Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/time.h"
#include "hux/plg/plgbase/inner_plug.h"
#include "pkg/frontbase/rover_base.h"
#include "pkg/frontbase/session_values.h"
#include "pkg/vekcomm/contracts.h"

namespace frontbase {

// How often a rover pings, and the interval its login records: the
// account plugin releases a session not pinged within the recorded one,
// which leaves room for two pings missed or late (a Redis outage or pause
// over a ping), never for a live rover to expire there.
inline constexpr corekit::Duration kPingInterval = 20 * corekit::Second;
inline constexpr corekit::Duration kRecordedPingInterval = 3 * kPingInterval;

// A session value escaped for a URL-form text; "pass" only while withPass.
using AccountValues = std::function<std::optional<std::string>(const std::string& name, bool withPass)>;

// The session's values, URL-escaped.
inline AccountValues ValuesOf(RoverBase& s) {
  return [&s](const std::string& n, bool withPass) { return s.innerGetValue(n, EscapeUrl, withPass); };
}

std::shared_ptr<vekcomm::Authenticator> AuthOf(const corekit::ObjectPtr& p);

std::pair<std::string, corekit::Error> AccountLogin(vekcomm::Authenticator& auth, const AccountValues& values);
// Once kPingInterval has passed since the rover's last ping, and only
// when the account plugin offers the contract: its answer.
corekit::Error AccountPing(plgbase::InnerPlug& ref, RoverBase& s, const AccountValues& values);
void AccountLogout(plgbase::InnerPlug& ref, const AccountValues& values);

}  // namespace frontbase
