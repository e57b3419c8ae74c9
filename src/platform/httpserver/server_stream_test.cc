// Routes that take their request body as it arrives.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/server.h"

namespace httpserver {
namespace {

using testing::RawConn;
using testing::Reply;
using testing::TestServer;

// "/stream" reads its body piece by piece and answers with the byte count
// and a checksum ("/stream-long" adds 8 MiB to the reply); "/stream-stop"
// gives up after its first piece with 413;
// every other path has the body read whole under the server's small limit.
class Streaming : public Handler {
 public:
  void ServeHTTP(ResponseWriter& w, Request& r) override {
    std::string chunk;
    if (r.URL.Path == "/stream-stop") {
      r.ReadBodySome(&chunk);
      return WriteError(w, "too large", 413);
    }
    if (r.URL.Path != "/stream" && r.URL.Path != "/stream-long") {
      auto [body, err] = r.ReadBody();
      w.Write(std::to_string(body.size()));
      return;
    }
    uint64_t n = 0, sum = 0;
    corekit::Error err;
    while (!(err = r.ReadBodySome(&chunk)) && !chunk.empty()) {
      reading = true;
      n += chunk.size();
      for (unsigned char c : chunk) sum = sum * 31 + c;
    }
    {
      std::lock_guard lk(mu);
      last_err = err;
    }
    ended++;
    if (err) return WriteError(w, err.Error(), 500);
    w.Write(std::to_string(n) + " " + std::to_string(sum));
    // A reply larger than the socket buffers: it takes more than one write.
    if (r.URL.Path == "/stream-long") w.Write(std::string(8 << 20, 'r'));
  }
  bool StreamsBody(const Request& r) const override { return r.URL.Path.starts_with("/stream"); }
  bool StartedReading() const { return reading.load(); }

  std::mutex mu;
  corekit::Error last_err;  // guarded by mu
  std::atomic<int> ended{0};
  std::atomic<bool> reading{false};  // a first piece has arrived
};

std::string Pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

std::string Summary(std::string_view body) {
  uint64_t sum = 0;
  for (unsigned char c : body) sum = sum * 31 + c;
  return std::to_string(body.size()) + " " + std::to_string(sum);
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions o;
    o.MaxBodyBytes = 1000;
    srv_ = std::make_unique<TestServer>(handler_, o);
    ASSERT_FALSE(srv_->listen_err) << srv_->listen_err.Error();
  }
  std::shared_ptr<Streaming> handler_ = std::make_shared<Streaming>();
  std::unique_ptr<TestServer> srv_;
};

TEST_F(StreamTest, BodiesOverTheServerLimitArriveWholeOnAKeptConnection) {
  const std::string body = Pattern(3 << 20);
  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send("POST /stream HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n"));
  ASSERT_TRUE(c.Send(body));
  Reply r = c.Read();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body, Summary(body));

  std::string chunked = "POST /stream HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < body.size(); at += 100000) {
    std::string_view piece = std::string_view(body).substr(at, 100000);
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + std::string(piece) + "\r\n";
  }
  ASSERT_TRUE(c.Send(chunked + "0\r\n\r\n"));
  EXPECT_EQ(c.Read().body, Summary(body));

  // Other routes keep the limit.
  ASSERT_TRUE(c.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'x')));
  EXPECT_EQ(c.Read().status, 413);
}

TEST_F(StreamTest, AHandlerThatStopsReadingRepliesAndEndsTheConnection) {
  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send("POST /stream-stop HTTP/1.1\r\nHost: t\r\nContent-Length: 50000000\r\n\r\n"));
  // The server stops reading, so the peer may not get all of it out.
  std::string piece(1 << 20, 'p');
  for (int i = 0; i < 4 && c.Send(piece); i++) {
  }
  Reply r = c.Read();
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.header.Get("Connection"), "close");
  EXPECT_TRUE(c.PeerClosed());
}

TEST_F(StreamTest, APeerLeavingMidBodyIsAnErrorForTheHandler) {
  {
    RawConn c(srv_->Addr());
    ASSERT_TRUE(c.Send("POST /stream HTTP/1.1\r\nHost: t\r\nContent-Length: 1000000\r\n\r\n" + Pattern(200000)));
  }
  ASSERT_TRUE(tasks::Eventually([&] { return handler_->ended.load() == 1; }));
  std::lock_guard lk(handler_->mu);
  ASSERT_TRUE(handler_->last_err);
  EXPECT_NE(handler_->last_err.Error().find("reading the request body"), std::string::npos)
      << handler_->last_err.Error();
}

TEST_F(StreamTest, ClosingTheServerEndsAHandlerWaitingForTheBody) {
  RawConn c(srv_->Addr());
  ASSERT_TRUE(c.Send("POST /stream HTTP/1.1\r\nHost: t\r\nContent-Length: 1000000\r\n\r\n" + Pattern(1000)));
  ASSERT_TRUE(tasks::Eventually([&] { return handler_->StartedReading(); }));
  srv_->server().Close();
  ASSERT_TRUE(tasks::Eventually([&] { return handler_->ended.load() == 1; }));
  std::lock_guard lk(handler_->mu);
  EXPECT_TRUE(handler_->last_err);
}

// The write deadline counts from the reply, not from the head of a body
// that took longer to arrive than it allows. The reply is too big for the
// socket buffers, so it needs the peer to read it within that time: on a
// loaded machine that takes more than a fraction of a second.
TEST(StreamDeadline, ASlowStreamedBodyStillGetsItsReply) {
  auto handler = std::make_shared<Streaming>();
  ServerOptions o;
  const auto timeout = std::chrono::seconds(2);
  o.WriteTimeout = std::chrono::nanoseconds(timeout).count();
  TestServer srv(handler, o);
  ASSERT_FALSE(srv.listen_err);
  const std::string body = Pattern(2000);
  RawConn c(srv.Addr());
  ASSERT_TRUE(
      c.Send("POST /stream-long HTTP/1.1\r\nHost: t\r\nContent-Length: 2000\r\n\r\n" + body.substr(0, 1000)));
  ASSERT_TRUE(tasks::Eventually([&] { return handler->StartedReading(); }));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(tasks::Eventually([&] { return std::chrono::steady_clock::now() - start > timeout + std::chrono::milliseconds(200); }));
  ASSERT_TRUE(c.Send(body.substr(1000)));
  Reply r = c.Read();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body, Summary(body) + std::string(8 << 20, 'r'));
}

TEST(RequestBody, AHeldBodyComesAsOnePiece) {
  Request r = NewRequest("POST", "/x", "abc");
  std::string chunk = "old";
  ASSERT_FALSE(r.ReadBodySome(&chunk));
  EXPECT_EQ(chunk, "abc");
  ASSERT_FALSE(r.ReadBodySome(&chunk));
  EXPECT_EQ(chunk, "");
}

}  // namespace
}  // namespace httpserver
