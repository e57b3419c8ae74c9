/*
 * Checks over a raw socket that a handler can take its connection away from the server. The
 * handler set up in SetUp claims the connection at once, except on /late, where it writes 128 KiB
 * first and the claim has to fail. A claimed socket goes to answer, which writes a reply by hand
 * for the test to read. The server's side and the test thread share the fixture, so taken_ sits
 * behind mu_ and late_ok_ is atomic.
 */
#include "platform/httpserver/hijack.h"

#include <gtest/gtest.h>

#include <boost/asio/write.hpp>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/httpserver/http_testing.h"

namespace httpserver {
namespace {

namespace asio = boost::asio;
using testing::RawConn;
using testing::Reply;
using testing::TestServer;

// Takes /take over and answers on the socket itself with what it was
// handed; /late hijacks after its head went out.
class HijackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_ = std::make_unique<TestServer>(HandlerOf([this](ResponseWriter& w, Request& r) {
      auto* h = dynamic_cast<Hijacker*>(&w);
      ASSERT_NE(h, nullptr);
      if (r.URL.Path == "/late") {
        w.Write(std::string(128 << 10, 'x'));  // past the buffer: the head is out
        late_ok_ = h->Hijack([](asio::ip::tcp::socket, std::string) {});
        return;
      }
      w.Header().Set("X-Dropped", "1");
      w.Write("dropped");
      ASSERT_TRUE(h->Hijack([this](asio::ip::tcp::socket s, std::string buffered) { answer(std::move(s), buffered); }));
      EXPECT_FALSE(h->Hijack([](asio::ip::tcp::socket, std::string) {}));
      auto [n, err] = w.Write("more");
      EXPECT_EQ(n, 0);
      EXPECT_EQ(err.Error(), "http: connection has been hijacked");
    }));
    ASSERT_FALSE(srv_->listen_err);
  }

  void answer(asio::ip::tcp::socket s, const std::string& buffered) {
    std::lock_guard<std::mutex> lk(mu_);
    taken_.emplace(std::move(s));
    // The 5 is the length of "taken": with EXTRA handed over the header says 10, so the client
    // knows where the body ends although the socket stays open.
    auto text = std::make_shared<std::string>("HTTP/1.1 200 OK\r\nContent-Length: " +
                                              std::to_string(buffered.size() + 5) + "\r\n\r\ntaken" + buffered);
    // The lambda holds text until the write completes, since asio::buffer only points at its
    // bytes.
    asio::async_write(*taken_, asio::buffer(*text), [text](boost::system::error_code, size_t) {});
  }

  std::unique_ptr<TestServer> srv_;
  std::mutex mu_;
  std::optional<asio::ip::tcp::socket> taken_;  // guarded by mu_
  // Starts true, so only a refused Hijack can make it false.
  std::atomic<bool> late_ok_{true};
};

TEST_F(HijackTest, TakenConnectionGetsBytesReadPastTheRequestAndNoReply) {
  // The short wait also bounds PeerClosed below, which reads until the peer closes or 500 ms pass
  // in silence.
  RawConn c(srv_->Addr(), std::chrono::milliseconds(500));
  ASSERT_TRUE(c.Send("GET /take HTTP/1.1\r\nHost: t\r\n\r\nEXTRA"));
  Reply r = c.Read();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body, "takenEXTRA");
  EXPECT_FALSE(r.header.Has("X-Dropped"));
  // The server lets go of it: closing the server leaves it open.
  srv_->server().Close();
  EXPECT_FALSE(c.PeerClosed());
  std::lock_guard<std::mutex> lk(mu_);
  boost::system::error_code ec;
  taken_->close(ec);
}

TEST_F(HijackTest, RefusedOnceTheHeadIsOut) {
  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send("GET /late HTTP/1.1\r\nHost: t\r\n\r\n"));
  Reply r = c.Read();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body.size(), size_t{128 << 10});
  EXPECT_FALSE(late_ok_.load());
}

}  // namespace
}  // namespace httpserver
