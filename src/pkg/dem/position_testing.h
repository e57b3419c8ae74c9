// Test helpers of the position plugins: the committed fixtures, a loopback
// HTTP server whose reply the test sets, plugins made by type name, and
// status pages called as the control plugin calls them. Header-only; for
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "corekit/factory/factory.h"
#include "corekit/files.h"
#include "corekit/tasks/test_waits.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace dem::testing {

// The committed fixture testdata/position/<name>.
inline std::string Fixture(const std::string& name) {
  const char* dir = std::getenv("QUORIN_TESTDATA");
  EXPECT_NE(dir, nullptr) << "QUORIN_TESTDATA is not set";
  return std::string(dir ? dir : ".") + "/position/" + name;
}

inline std::string FixtureText(const std::string& name) {
  auto [text, err] = corekit::ReadFile(Fixture(name));
  EXPECT_FALSE(err) << name;
  return text;
}

// Serves the body last set (status 200) on every path; counts requests.
// With a gate, each reply waits at it once the request is counted.
class DataServer {
 public:
  DataServer()
      : srv_(httpserver::HandlerOf([this](httpserver::ResponseWriter& w, httpserver::Request& r) {
          std::unique_lock l(mu_);
          ++hits_;
          lastPath_ = r.URL.Path;
          const int status = status_;
          const std::string body = body_;
          tasks::Gate* gate = gate_;
          l.unlock();
          if (gate) gate->Pass();
          w.WriteHeader(status);
          w.Write(body);
        })) {
    EXPECT_FALSE(srv_.listen_err);
  }
  void Set(std::string body, int status = 200) {
    std::lock_guard l(mu_);
    body_ = std::move(body);
    status_ = status;
  }
  // The gate must outlive the server's replies; nullptr for none.
  void HoldAt(tasks::Gate* gate) {
    std::lock_guard l(mu_);
    gate_ = gate;
  }
  int Hits() {
    std::lock_guard l(mu_);
    return hits_;
  }
  std::string LastPath() {
    std::lock_guard l(mu_);
    return lastPath_;
  }
  std::string URL(std::string_view path) const { return srv_.URL(path); }

 private:
  std::mutex mu_;
  std::string body_;  // guarded by mu_
  int status_ = 200;  // guarded by mu_
  int hits_ = 0;      // guarded by mu_
  tasks::Gate* gate_ = nullptr;  // guarded by mu_
  std::string lastPath_;
  httpserver::testing::TestServer srv_;  // last: stops before the fields go
};

inline void Reconf(wrapper::IReloadConf& p, std::string_view conf) {
  auto [c, err] = wrapper::NewSVFromBuf(conf);
  ASSERT_FALSE(err) << conf;
  EXPECT_FALSE(p.ReloadConf(c));
}

// A plugin of the type with the id, configured with conf unless it is "".
template <class T>
std::shared_ptr<T> MakePlug(const std::string& type, const std::string& id, std::string_view conf = "") {
  auto [obj, err] = factory::CreateInstance(type, corekit::MakeArgs(id));
  EXPECT_FALSE(err) << type;
  auto p = std::dynamic_pointer_cast<T>(std::any_cast<corekit::ObjectPtr>(obj));
  EXPECT_TRUE(p) << type;
  if (p && !conf.empty()) Reconf(*p, conf);
  return p;
}

// The body of the status page of the query; JSON without escapes.
inline std::string Page(plgnet::IHttpStatus& p, const std::string& query) {
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/x/status?" + query);
  plgnet::PlgHttpRec rec(&w, &r);
  plgnet::WriteHttpResult(rec, p.OnHttpStatus(rec));
  // JSON replies escape every non-ASCII character; tests compare texts.
  if (w.Body.size() > 1 && (w.Body[0] == '{' || w.Body[0] == '[')) {
    auto [v, err] = wrapper::NewSVFromBuf(w.Body);
    if (!err) return v.AsJSONBytesEx(false, false);
  }
  return w.Body;
}

}  // namespace dem::testing
