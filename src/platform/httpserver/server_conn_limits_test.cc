// What a client that only holds a connection can make the server spend: a
// head must arrive whole by its deadline and a body at its rate however
// slowly their bytes come, and past the connection cap a connection is
// refused at once.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "corekit/clock.h"
#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/serve_mux.h"
#include "platform/httpserver/server.h"

namespace httpserver {
namespace {

using testing::RawConn;
using testing::RoundTrip;
using testing::TestServer;

constexpr std::string_view kGet = "GET /x HTTP/1.1\r\nHost: t\r\n\r\n";

std::shared_ptr<Handler> Hello() {
  return HandlerOf([](ResponseWriter& w, Request&) { w.Write("hello"); });
}

// Sends the head a byte at a time, one every 100 ms, as long as the server
// keeps the connection (at most 60 s); whether the server ended it first.
bool CutWhileTrickling(RawConn& c, std::string_view head) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (size_t i = 0; std::chrono::steady_clock::now() < until; i = (i + 1) % (head.size() - 4)) {
    if (!c.Send(head.substr(i, 1))) return true;
    if (c.PeerClosedWithin(std::chrono::milliseconds(100))) return true;
  }
  return false;
}

TEST(ServerConnLimits, ATrickledHeadIsCutAtItsDeadline) {
  struct Row {
    const char* name;
    corekit::Duration head, read, idle;
    bool afterReply;  // the head of a second request on a kept-alive connection
  } rows[] = {
      {"no read timeout", corekit::Second, 0, 0, false},
      {"read timeout longer than the head's", corekit::Second, 120 * corekit::Second, 0, false},
      {"the default head timeout", kDefaultHeadTimeout, 0, 0, false},
      {"the next head on a kept-alive connection", corekit::Second, 0, 120 * corekit::Second, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServerOptions o;
    o.HeadTimeout = row.head;
    o.ReadTimeout = row.read;
    o.IdleTimeout = row.idle;
    TestServer srv(Hello(), o);
    ASSERT_FALSE(srv.listen_err);
    RawConn c(srv.Addr());
    if (row.afterReply) {
      ASSERT_TRUE(c.Send(kGet));
      ASSERT_EQ(c.Read().status, 200);
    }
    EXPECT_TRUE(CutWhileTrickling(c, kGet));
    // Beside it the server answers at once.
    EXPECT_EQ(RoundTrip(srv.Addr(), kGet).body, "hello");
  }
}

// Echoes the body's size, held whole or streamed; a body that broke off
// gets its error as a 500.
class BodyEcho : public Handler {
 public:
  void ServeHTTP(ResponseWriter& w, Request& r) override {
    std::string chunk;
    size_t n = 0;
    corekit::Error err;
    while (!(err = r.ReadBodySome(&chunk)) && !chunk.empty()) n += chunk.size();
    if (err) return WriteError(w, err.Error(), 500);
    w.Write(std::to_string(n));
  }
  bool StreamsBody(const Request& r) const override { return r.URL.Path == "/stream"; }
};

// A body sent a byte every 100 ms, however long the read timeout: ended
// once it falls behind the rate after its grace, with the answer of its
// kind; a body that keeps the rate gets through whatever its length.
TEST(ServerConnLimits, ATrickledBodyIsEndedAtItsRateWithAnAnswer) {
  struct Row {
    const char* path;
    int status;
    const char* says;
  } rows[] = {
      {"/plain", 408, "408 Request Timeout"},
      {"/stream", 500, "came too slowly"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    ServerOptions o;
    o.HeadTimeout = corekit::Second;
    o.ReadTimeout = 120 * corekit::Second;
    o.MinBodyRate = 100;
    TestServer srv(std::make_shared<BodyEcho>(), o);
    ASSERT_FALSE(srv.listen_err);
    RawConn c(srv.Addr());
    ASSERT_TRUE(c.Send(std::string("POST ") + row.path + " HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\n"));
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answered && std::chrono::steady_clock::now() < until) {
      (void)c.Send("b");
      answered = c.PeerClosedWithin(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(answered);
    testing::Reply r = c.Read();
    EXPECT_EQ(r.status, row.status);
    EXPECT_NE(r.body.find(row.says), std::string::npos) << r.body;
    // At the rate, a body longer than the grace gets through.
    RawConn steady(srv.Addr());
    ASSERT_TRUE(steady.Send(std::string("POST ") + row.path + " HTTP/1.1\r\nHost: t\r\nContent-Length: 600\r\n\r\n"));
    for (int i = 0; i < 30; i++) {
      ASSERT_TRUE(steady.Send(std::string(20, 'b')));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pace of the body, not a wait for an event
    }
    EXPECT_EQ(steady.Read().body, "600");
  }
}

TEST(ServerConnLimits, PastTheCapAConnectionIsRefusedAtOnceAndRoomComesBack) {
  corekit::ScopedTestClock clock;
  ServerOptions o;
  o.MaxConns = 2;
  TestServer srv(Hello(), o);
  ASSERT_FALSE(srv.listen_err);
  std::vector<std::unique_ptr<RawConn>> held;
  for (int i = 0; i < 2; i++) {
    held.push_back(std::make_unique<RawConn>(srv.Addr()));
    ASSERT_TRUE(held.back()->Send(kGet));
    ASSERT_EQ(held.back()->Read().status, 200) << "kept alive";
  }
  testing::Reply refused = RoundTrip(srv.Addr(), kGet);
  EXPECT_EQ(refused.status, 503);
  ASSERT_TRUE(held[0]->Send(kGet));
  EXPECT_EQ(held[0]->Read().body, "hello") << "the held ones are served";
  held[0].reset();
  EXPECT_TRUE(tasks::Eventually([&] {
    clock.Advance(corekit::Second);
    return RoundTrip(srv.Addr(), kGet).body == "hello";
  })) << "room again once one left";
}

}  // namespace
}  // namespace httpserver
