// Test helpers of the HTTP file and client plugins: plugins made through
// their registered type names, a real server on loopback for the shared
// router, multipart bodies and status pages called as the control plugin
// calls them. Header-only; for tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/factory/factory.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgnet/http_plugs.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace plgnet::testing {

// A plugin of the type, its id set and (unless conf is empty) configured.
template <class T>
std::shared_ptr<T> MakePlug(const std::string& type, const std::string& id, std::string_view conf = "") {
  RegisterHttpPlugs();
  auto [obj, err] = factory::CreateInstance(type, corekit::MakeArgs(id));
  EXPECT_FALSE(err) << type;
  auto p = std::dynamic_pointer_cast<T>(std::any_cast<corekit::ObjectPtr>(obj));
  EXPECT_TRUE(p) << type;
  if (p) p->SetPlugID(id);
  if (p && !conf.empty()) {
    auto [c, perr] = wrapper::NewSVFromBuf(conf);
    EXPECT_FALSE(perr) << conf;
    EXPECT_FALSE(p->ReloadConf(c)) << conf;
  }
  return p;
}

// The configure notice with a configuration text.
inline corekit::Error Reconf(utils::IObjectNotify& p, std::string_view conf) {
  auto [c, err] = wrapper::NewSVFromBuf(conf);
  EXPECT_FALSE(err) << conf;
  return p.OnObjectNotify(std::any(), 2, std::any(c)).second;
}

inline void Release(utils::IObjectNotify& p) { p.OnObjectNotify(std::any(), 1, std::any()); }

// The status page of the query ("type=99&json=1").
inline httpserver::ResponseRecorder StatusPage(IHttpStatus& p, const std::string& query) {
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/status?" + query);
  PlgHttpRec rec(&w, &r);
  WriteHttpResult(rec, p.OnHttpStatus(rec));
  return w;
}

// A server on loopback serving the process's default router, where the
// shared router is mounted.
class SharedRouterServer {
 public:
  SharedRouterServer() : srv_(std::make_unique<httpserver::testing::TestServer>(nullptr)) {
    httpmux::CheckDefaultHttpServeMux();
  }
  std::string URL(std::string_view path) const { return srv_->URL(path); }
  std::string Addr() const { return srv_->Addr(); }
  // One request on a new connection; the reply as read.
  httpserver::testing::Reply Do(std::string_view method, std::string_view target, std::string_view contentType = "",
                                std::string_view body = "") const {
    std::string req = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!contentType.empty()) req += "Content-Type: " + std::string(contentType) + "\r\n";
    req += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    auto reply = httpserver::testing::RoundTrip(srv_->Addr(), req + std::string(body));
    EXPECT_TRUE(reply.ok) << target;
    return reply;
  }
  httpserver::testing::Reply Get(std::string_view target) const { return Do("GET", target); }
  httpserver::testing::Reply Raw(std::string_view request) const {
    return httpserver::testing::RoundTrip(srv_->Addr(), request);
  }

 private:
  std::unique_ptr<httpserver::testing::TestServer> srv_;
};

// One part of a multipart form; file parts carry a file name.
struct FormPart {
  std::string field;
  std::string content;
  bool file = false;
  std::string filename{};
};

inline constexpr std::string_view kBoundary = "qRn7-bOuNd";

inline std::string MultipartBody(const std::vector<FormPart>& parts) {
  std::string b;
  for (const auto& p : parts) {
    b += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" + p.field + "\"";
    if (p.file) b += "; filename=\"" + p.filename + "\"\r\nContent-Type: application/octet-stream";
    b += "\r\n\r\n" + p.content + "\r\n";
  }
  return b + "--" + std::string(kBoundary) + "--\r\n";
}

inline httpserver::testing::Reply PostForm(const SharedRouterServer& srv, std::string_view target,
                                           const std::vector<FormPart>& parts) {
  return srv.Do("POST", target, "multipart/form-data; boundary=" + std::string(kBoundary), MultipartBody(parts));
}

}  // namespace plgnet::testing
