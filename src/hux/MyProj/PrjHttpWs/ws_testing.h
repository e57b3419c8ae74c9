// Test helpers: a topic service on a loopback HTTP server, WebSocket peers
// that collect every message they receive, and a logger that keeps its
// lines. Header-only; for tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corekit/format.h"
#include "corekit/tasks/test_waits.h"
#include "hux/MyProj/PrjHttpWs/ws_dial.h"
#include "hux/MyProj/PrjHttpWs/ws_frame.h"
#include "hux/MyProj/PrjHttpWs/ws_http_service.h"
#include "hux/MyProj/PrjHttpWs/ws_upgrade.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/utils/logger.h"
#include "platform/httpserver/server.h"

namespace PrjHttpWs::testing {

// How long a test waits for something that is bound to come.
inline constexpr auto kWait = tasks::kEventually;

using tasks::Eventually;

// The process logger for one scope, keeping the formatted lines.
class CaptureLogger : public utils::ILogger {
 public:
  static std::shared_ptr<CaptureLogger> Install() {
    auto l = std::make_shared<CaptureLogger>();
    utils::SetLogger(l);
    return l;
  }
  ~CaptureLogger() override = default;
  void Close() override {}
  void Log(const utils::LogCall& call) override {
    std::lock_guard<std::mutex> lk(mu_);
    lines_.push_back(corekit::Vsprintf(call.format, call.args));
  }
  // Whether a line holding text comes within kWait.
  // The lines holding text so far.
  size_t Count(const std::string& text) {
    std::lock_guard<std::mutex> lk(mu_);
    return static_cast<size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  bool Saw(const std::string& text) {
    return Eventually([&] {
      std::lock_guard<std::mutex> lk(mu_);
      for (const auto& l : lines_) {
        if (l.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

struct LoggerScope {
  std::shared_ptr<CaptureLogger> log = CaptureLogger::Install();
  ~LoggerScope() { utils::SetLogger(nullptr); }
};

// Every message the streams it watches receive, in order of arrival.
class Inbox {
 public:
  void Watch(std::shared_ptr<WsStream> s) { read(std::move(s), st_); }
  // The next message, waiting up to kWait.
  std::optional<std::string> Next() {
    std::unique_lock<std::mutex> lk(st_->mu);
    if (!st_->cv.wait_for(lk, kWait, [&] { return !st_->got.empty(); })) return std::nullopt;
    std::string m = std::move(st_->got.front());
    st_->got.pop_front();
    return m;
  }
  // Whether a watched stream ends within kWait.
  bool Ended() {
    std::unique_lock<std::mutex> lk(st_->mu);
    return st_->cv.wait_for(lk, kWait, [&] { return st_->ended > 0; });
  }
  // Why the last watched stream ended ("" while none has).
  std::string EndError() {
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->endErr;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::string> got;  // guarded by mu
    int ended = 0;                // guarded by mu
    std::string endErr;           // guarded by mu
  };

  static void read(std::shared_ptr<WsStream> s, std::shared_ptr<State> st) {
    s->AsyncReceive([s, st](int, std::string payload, corekit::Error err) {
      {
        std::lock_guard<std::mutex> lk(st->mu);
        if (err) {
          st->ended++;
          st->endErr = err.Error();
        } else {
          st->got.push_back(std::move(payload));
        }
      }
      st->cv.notify_all();
      if (!err) read(s, st);
    });
  }

  std::shared_ptr<State> st_ = std::make_shared<State>();
};

// "ws://host:port/path" -> "http://host:port".
inline std::string OwnOrigin(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "http://127.0.0.1";
  const size_t path = url.find('/', scheme + 3);
  return (url.compare(0, 3, "wss") == 0 ? "https" : "http") + url.substr(scheme, path - scheme);
}

// One client connection that reads every message into its inbox; by
// default it dials as a page of the server's own site would.
class Peer {
 public:
  explicit Peer(const std::string& url, const std::optional<std::string>& origin = std::nullopt) {
    auto [s, err] = DialWs(url, origin ? *origin : OwnOrigin(url), nullptr);
    dial_err = err;
    s_ = s;
    if (s_) inbox.Watch(s_);
  }
  ~Peer() { Close(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  corekit::Error Send(std::string text, int payloadType = kTextMessage) {
    return SendWsMessage(s_, payloadType, std::move(text));
  }
  std::optional<std::string> Next() { return inbox.Next(); }
  void Close() {
    if (s_) s_->Close();
  }

  corekit::Error dial_err;
  Inbox inbox;

 private:
  std::shared_ptr<WsStream> s_;
};

// A router on a loopback HTTP server; port 0 picks a free one.
class RouterServer {
 public:
  explicit RouterServer(int port = 0)
      : router(std::make_shared<httpmux::HttpServeMux>("/")), srv_(router, httpserver::ServerOptions{}) {
    listen_err = srv_.Listen("tcp4", "127.0.0.1:" + std::to_string(port));
    if (!listen_err) thread_ = std::thread([this] { srv_.Serve(); });
  }
  ~RouterServer() {
    srv_.Close();
    if (thread_.joinable()) thread_.join();
  }
  int Port() const { return std::stoi(srv_.Addr().substr(srv_.Addr().rfind(':') + 1)); }
  std::string URL(const std::string& path) const { return "ws://" + srv_.Addr() + path; }

  std::shared_ptr<httpmux::HttpServeMux> router;
  corekit::Error listen_err;

 private:
  httpserver::Server srv_;
  std::thread thread_;
};

// A topic service mounted at /ws on a RouterServer; setup runs before
// mounting. Destroying it ends its connections and waits until the service
// is gone: a frame still being handled holds it, and its hooks may use the
// test's state.
class ServiceServer {
 public:
  explicit ServiceServer(const std::function<void(WsHttpService&)>& setup = nullptr, int port = 0) : http(port) {
    auto router = http.router;
    svc = NewWsHttpServiceHandleEx(
        [router](const std::string& path, std::shared_ptr<httpserver::Handler> h) { router->RegisterHandler(path, h); },
        [router](const std::string& path) { router->UnRegisterHandleFunc(path); });
    if (setup) setup(*svc);
    svc->ConfigServiceUrl("/ws");
  }
  ~ServiceServer() {
    std::weak_ptr<WsHttpService> gone = svc;
    svc.reset();
    Eventually([&] { return gone.expired(); });
  }
  std::string URL() const { return http.URL("/ws"); }

  RouterServer http;
  WsHttpServicePtr svc;
};

// A bare WebSocket endpoint at /raw: it keeps the frames its clients send
// (unless reading is off, which also leaves pings unanswered) and sends
// frames to the newest client.
class RecordingServer {
 public:
  explicit RecordingServer(bool reading = true) {
    http.router->RegisterHandleFunc("/raw", [this, reading](httpserver::ResponseWriter& w, httpserver::Request& r) {
      ServeUpgrade(w, r, [this, reading](std::shared_ptr<WsStream> s, corekit::Error err) {
        if (err) return;
        {
          std::lock_guard<std::mutex> lk(mu_);
          streams_.push_back(s);
        }
        if (reading) inbox.Watch(s);
      });
    });
  }
  ~RecordingServer() { DropAll(); }
  std::string URL() const { return http.URL("/raw"); }

  corekit::Error Push(std::string text) {
    std::shared_ptr<WsStream> s;
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (!streams_.empty()) s = streams_.back();
    }
    return SendWsMessage(s, kTextMessage, std::move(text));
  }
  void DropAll() {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& s : streams_) s->Close();
  }
  size_t Accepted() {
    std::lock_guard<std::mutex> lk(mu_);
    return streams_.size();
  }

  RouterServer http;
  Inbox inbox;

 private:
  std::mutex mu_;
  std::vector<std::shared_ptr<WsStream>> streams_;  // guarded by mu_
};

}  // namespace PrjHttpWs::testing

