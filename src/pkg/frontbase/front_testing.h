// Tests of the front ends: a rover's login head, and a stand-in for the
// account plugin, made by the factory name "test.auth".
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/clock.h"
#include "corekit/error.h"
#include "corekit/factory/factory.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/tasks/test_waits.h"
#include "pkg/vekcomm/contracts.h"
#include "vek-plugs/sp/ntripcaster/request_head.h"

namespace frontbase::testing {

// A rover's GET of MP1 as user:pass.
inline std::string RoverHead(const std::string& user, const std::string& pass) {
  ntripcaster::NtripRequestHead h;
  h.Method = "GET";
  h.Mp = "MP1";
  h.SetUserPass(user, pass);
  h.Head["User-Agent"] = "NTRIP tester";
  return h.Encode();
}

// "alice" with password "pw" logs in and gets reply as attributes; a ping
// answers pingRefusal as its error when that is set; every text is kept.
struct StandInAuth : corekit::Object, vekcomm::Authenticator {
  std::pair<std::string, corekit::Error> Login(const std::string& text) override {
    std::lock_guard l(mu);
    logins.push_back(text);
    corekit::StrMap m;
    m.URLFormDecode(text);
    if (m["user"] != "alice" || m["pass"] != "pw") return {"", corekit::Errorf("密码错误")};
    return {reply, {}};
  }
  void Logout(const std::string& text) override {
    std::lock_guard l(mu);
    logouts.push_back(text);
  }
  std::pair<std::string, corekit::Error> Ping(const std::string& text) override {
    std::lock_guard l(mu);
    pings.push_back(text);
    if (!pingRefusal.empty()) return {"", corekit::NewError(pingRefusal)};
    return {"", {}};
  }
  std::vector<std::string> Logouts() {
    std::lock_guard l(mu);
    return logouts;
  }
  std::vector<std::string> Pings() {
    std::lock_guard l(mu);
    return pings;
  }
  std::mutex mu;
  std::string reply, pingRefusal;                    // set before the rovers come
  std::vector<std::string> logins, logouts, pings;  // guarded by mu
};

// Moves the test clock a second at each look until done holds: timers
// that run on the real clock's ticks see time pass.
inline bool AdvanceUntil(corekit::ScopedTestClock& clock, const std::function<bool()>& done) {
  return tasks::Eventually([&] {
    clock.Advance(corekit::Second);
    return done();
  });
}

inline void RegisterStandInAuth() {
  factory::RegisterCreateFunc("test.auth", [](const corekit::Args&) {
    return std::pair<std::any, corekit::Error>{corekit::ObjectPtr(std::make_shared<StandInAuth>()), {}};
  });
}

}  // namespace frontbase::testing
