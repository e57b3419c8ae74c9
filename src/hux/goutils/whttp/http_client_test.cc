#include "hux/goutils/whttp/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "hux/goutils/whttp/http_get.h"
#include "hux/goutils/whttp/tls_testing.h"
#include "platform/httpserver/http_testing.h"

namespace whttp {
namespace {

using httpserver::Request;
using httpserver::ResponseWriter;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// /status/<code>[/<body>], /big/<n> (n bytes, declared), /stream/<n>
// (chunked), /slow (held until slow_ opens), /redirect, /peer (the peer
// address), /echo.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    httpserver::ServerOptions o;
    o.MaxBodyBytes = 4 << 20;
    srv_ = std::make_unique<httpserver::testing::TestServer>(
        httpserver::HandlerOf([this](ResponseWriter& w, Request& r) { Serve(w, r); }), o);
    ASSERT_FALSE(srv_->listen_err);
  }

  void Serve(ResponseWriter& w, Request& r) {
    const std::string& p = r.URL.Path;
    if (StartsWith(p, "/status/")) {
      std::string rest = p.substr(8);
      size_t slash = rest.find('/');
      w.WriteHeader(std::atoi(rest.c_str()));
      if (slash != std::string::npos) w.Write(rest.substr(slash + 1));
    } else if (StartsWith(p, "/big/") || StartsWith(p, "/stream/")) {
      size_t n = std::strtoul(p.substr(p.rfind('/') + 1).c_str(), nullptr, 10);
      if (p[1] == 'b') w.Header().Set("Content-Length", std::to_string(n));
      std::string piece(1000, 'x');
      for (size_t sent = 0; sent < n; sent += piece.size()) w.Write(std::string_view(piece).substr(0, n - sent));
    } else if (p == "/slow") {
      slow_.Pass();
      w.Write("late");
    } else if (p == "/redirect") {
      httpserver::Redirect(w, r, "/status/200/target", 302);
    } else if (p == "/peer") {
      w.Write(r.RemoteAddr);
    } else if (p == "/echo") {
      auto [body, err] = r.ReadBody();
      w.Write(r.Method + "|" + r.Header.Get("Content-Type") + "|" + r.Header.Get("Expect") + "|" +
              r.Header.Get("Accept-Encoding") + "|" + std::to_string(body.size()));
    }
  }

  std::string url(std::string_view path) const { return srv_->URL(path); }

  tasks::Gate slow_;  // outlives the server's handlers
  std::unique_ptr<httpserver::testing::TestServer> srv_;
};

TEST_F(ClientTest, HttpGetTakesOnly200And307And308) {
  struct {
    const char* path;
    const char* body;
    const char* err;
  } rows[] = {
      {"/status/200/ok", "ok", ""},
      {"/status/307/moved", "moved", ""},  // no Location: not followed
      {"/status/308", "", ""},
      {"/status/500", "", "500 Internal Server Error"},
      {"/status/500/boom", "", "500 boom"},
      {"/status/404/gone", "", "404 gone"},
      {"/redirect", "target", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    auto [body, err] = HttpGet(url(row.path));
    EXPECT_EQ(body, row.body);
    EXPECT_EQ(err.Error(), row.err);
  }
  auto [body, err] = DefaultHttpGetRespBuf(url("/status/500/boom"));
  EXPECT_EQ(body, "boom");
  EXPECT_FALSE(err);
}

TEST_F(ClientTest, TransportFailuresHaveNoStatus) {
  auto [resp, err] = SharedHttpClient().Get("http://127.0.0.1:1/x");
  ASSERT_TRUE(err);
  EXPECT_TRUE(StartsWith(err.Error(), "Get \"http://127.0.0.1:1/x\": ")) << err.Error();
  EXPECT_EQ(resp.StatusCode, 0);
  auto [bad, berr] = SharedHttpClient().Get("ftp://127.0.0.1/x");
  EXPECT_TRUE(berr);
}

TEST_F(ClientTest, BodiesAboveTheCapFail) {
  ClientOptions o;
  o.MaxBodyBytes = 10000;
  HttpClient c(o);
  auto [ok, okErr] = c.Get(url("/stream/10000"));
  EXPECT_FALSE(okErr);
  EXPECT_EQ(ok.Body.size(), 10000u);
  for (const char* path : {"/big/50000", "/stream/50000"}) {
    SCOPED_TRACE(path);
    auto [resp, err] = c.Get(url(path));
    ASSERT_TRUE(err);
    EXPECT_NE(err.Error().find("http: response body exceeds 10000 bytes"), std::string::npos) << err.Error();
    EXPECT_LE(resp.Body.size(), 10000u);
  }
}

TEST_F(ClientTest, TheWholeRequestIsTimeLimited) {
  ClientOptions o;
  o.Timeout = 200 * corekit::Millisecond;
  HttpClient c(o);
  auto [resp, err] = c.Get(url("/slow"));
  slow_.Open();
  ASSERT_TRUE(err);
  EXPECT_NE(err.Error().find("timed out"), std::string::npos) << err.Error();
}

TEST_F(ClientTest, PostsSendTheBodyAsGivenAndConnectionsAreReused) {
  std::string big(2 << 20, 'j');
  auto [resp, err] = SharedHttpClient().Post(url("/echo"), "application/json", big);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(resp.StatusCode, 200);
  EXPECT_EQ(resp.Status, "200 OK");
  EXPECT_EQ(resp.Body, "POST|application/json||gzip|" + std::to_string(big.size()));

  HttpClient c(ClientOptions{});
  std::set<std::string> peers;
  for (int i = 0; i < 5; i++) peers.insert(c.Get(url("/peer")).first.Body);
  EXPECT_EQ(peers.size(), 1u);
}

TEST_F(ClientTest, ParallelCallersShareOneClient) {
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; i++) {
    ts.emplace_back([&] {
      for (int j = 0; j < 10; j++) {
        if (SharedHttpClient().Get(url("/status/200/ok")).first.Body == "ok") ok++;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), 80);
}

class TLSTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(corekit::RewriteFile(ca_path_, ca_.CAPem())); }

  testing::TestCA ca_;
  corekit::TempDir dir_;
  std::string ca_path_ = dir_.path() + "/ca.pem";
};

TEST_F(TLSTest, CertificatesAreVerifiedByChainAndHostName) {
  testing::TLSServer srv(&ca_, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  ClientOptions trusting;
  trusting.CAFile = ca_path_;
  HttpClient c(trusting);
  const std::string port = std::to_string(srv.port());
  auto [resp, err] = c.Get("https://127.0.0.1:" + port + "/");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(resp.Body, "hello");

  auto [mismatch, merr] = c.Get("https://localhost:" + port + "/");
  ASSERT_TRUE(merr);
  EXPECT_EQ(mismatch.StatusCode, 0);

  HttpClient systemRoots(ClientOptions{});
  auto [untrusted, uerr] = systemRoots.Get("https://127.0.0.1:" + port + "/");
  ASSERT_TRUE(uerr);
  EXPECT_NE(uerr.Error().find("certificate"), std::string::npos) << uerr.Error();
}

TEST_F(TLSTest, AStalledHandshakeIsCutOff) {
  testing::TLSServer silent(nullptr, "");
  ClientOptions o;
  o.CAFile = ca_path_;
  o.TLSHandshakeTimeout = 200 * corekit::Millisecond;
  HttpClient c(o);
  auto [resp, err] = c.Get("https://127.0.0.1:" + std::to_string(silent.port()) + "/");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Error().find("net/http: TLS handshake timeout"), std::string::npos) << err.Error();
}

}  // namespace
}  // namespace whttp
