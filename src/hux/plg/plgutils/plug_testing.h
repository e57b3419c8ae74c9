// Test helpers of the utility plugins: status pages asked the way the
// control plugin asks them, the texts of a message-history page, and a
// loopback HTTP server whose replies a test sets per path. Header-only;
// tests only.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace plgutils::testing {

// The parsed JSON text; none when it does not parse.
inline wrapper::SuperValue Tree(std::string_view json) { return wrapper::NewSVFromBuf(json).first; }

struct Page {
  std::string body;
  std::string type;  // Content-Type
};

// The plugin's status page for the query ("type=99&json=1").
inline Page StatusPage(plgnet::IHttpStatus& plug, const std::string& query) {
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/p/status?" + query);
  plgnet::PlgHttpRec rec(&w, &r);
  plug.OnHttpStatus(rec);
  return {w.Body, w.Sent().Get("Content-Type")};
}

// The message texts of a history page (one line each), without their
// time stamps.
inline std::vector<std::string> HistoryTexts(const std::string& body) {
  std::vector<std::string> out;
  for (size_t p = 0, e; (e = body.find('\n', p)) != std::string::npos; p = e + 1) {
    std::string line = body.substr(p, e - p);
    out.push_back(line.substr(line.find(']') + 1));
  }
  return out;
}

// Answers each path with the status and body set for it (404 "gone" for
// other paths) and counts the requests per path.
class ReplyServer {
 public:
  void Set(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mu_);
    replies_[path] = {status, std::move(body)};
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(mu_);
    return hits_[path];
  }
  std::string URL(std::string_view path) const { return srv_.URL(path); }
  bool Listening() const { return !srv_.listen_err; }

 private:
  void serve(httpserver::ResponseWriter& w, httpserver::Request& r) {
    std::pair<int, std::string> reply{404, "gone"};
    {
      std::lock_guard lock(mu_);
      hits_[r.URL.Path]++;
      if (auto it = replies_.find(r.URL.Path); it != replies_.end()) reply = it->second;
    }
    if (reply.first != 200) {
      httpserver::WriteError(w, reply.second, reply.first);
      return;
    }
    w.Write(reply.second);
  }

  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> replies_;  // guarded by mu_
  std::map<std::string, int> hits_;                             // guarded by mu_
  httpserver::testing::TestServer srv_{
      httpserver::HandlerOf([this](httpserver::ResponseWriter& w, httpserver::Request& r) { serve(w, r); })};
};

}  // namespace plgutils::testing
