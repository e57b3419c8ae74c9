// A route that waits, as on a slow database, holds a pool thread and never
// the I/O thread that routes which never block are served on.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/serve_mux.h"
#include "platform/httpserver/server.h"
#include "platform/netio/io_pool.h"

namespace httpserver {
namespace {

using testing::RawConn;
using testing::RoundTrip;

std::string Get(std::string_view path) { return "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// A route that waits, as on a slow database, holds a pool thread and never
// an I/O thread: with such a request held on every I/O thread, a pooled
// route that does not wait still answers while the pool has a thread, and
// once the pool is full the routes that never block answer on every I/O
// thread, a route that says so per request only for those requests.
TEST(ServerIoThread, ASlowRouteStallsNoRouteThatDoesNotUseIt) {
  tasks::Gate slow;
  std::atomic<int> entered{0};
  ServeMux mux;
  mux.Handle("/slow", HandlerOf([&](ResponseWriter& w, Request&) {
               entered++;
               slow.Pass();
               w.Write("slow");
             }));
  mux.Handle("/pooled", HandlerOf([](ResponseWriter& w, Request&) { w.Write("pooled"); }));
  mux.Handle("/quick", NonBlocking(HandlerOf([](ResponseWriter& w, Request&) { w.Write("quick"); })));
  // Says per request: with an id it may block.
  mux.Handle("/status", NonBlockingWhen(HandlerOf([](ResponseWriter& w, Request&) { w.Write("status"); }),
                                        [](const Request& r) { return !r.URL.Query().count("id"); }));
  std::shared_ptr<Handler> routes(&mux, [](Handler*) {});

  // Connections fill the I/O threads a few at a time: this many hold
  // requests on each.
  netio::Context();
  const int ioThreads = std::max(1, netio::ThreadCount());
  const int held = netio::kConnectionsPerContext * std::max(2, ioThreads);
  HandlerPool pool(held + 1, 0, std::chrono::seconds(1));
  ServerOptions o;
  o.Pool = &pool;
  testing::TestServer srv(routes, o);
  ASSERT_FALSE(srv.listen_err);
  // Opened before the server and the pool wait for their handlers, also
  // when a check fails.
  std::shared_ptr<void> opener(nullptr, [&](void*) { slow.Open(); });

  std::vector<std::unique_ptr<RawConn>> waiting;
  for (int i = 0; i < held; i++) {
    waiting.push_back(std::make_unique<RawConn>(srv.Addr()));
    ASSERT_TRUE(waiting.back()->Send(Get("/slow")));
  }
  ASSERT_TRUE(tasks::Eventually([&] { return entered.load() == held; }));
  testing::Reply other = RoundTrip(srv.Addr(), Get("/pooled"));
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(other.body, "pooled");
  // The thread that served it is free once it is idle again, which may come
  // a moment after its reply.
  ASSERT_TRUE(tasks::Eventually([&] { return pool.Status().find(", idle:1,") != std::string::npos; }))
      << pool.Status();

  waiting.push_back(std::make_unique<RawConn>(srv.Addr()));
  ASSERT_TRUE(waiting.back()->Send(Get("/slow")));
  ASSERT_TRUE(tasks::Eventually([&] { return entered.load() == held + 1; }));
  EXPECT_EQ(RoundTrip(srv.Addr(), Get("/pooled")).status, 503) << "the pool is full";
  for (int i = 0; i < 2 * ioThreads; i++) {
    SCOPED_TRACE(i);
    testing::Reply quick = RoundTrip(srv.Addr(), Get("/quick"));
    EXPECT_EQ(quick.status, 200);
    EXPECT_EQ(quick.body, "quick");
    testing::Reply missing = RoundTrip(srv.Addr(), Get("/nothing"));
    EXPECT_EQ(missing.status, 404) << "a route that does not exist never blocks";
    struct {
      const char* target;
      int status;
    } const perRequest[] = {{"/status", 200}, {"/status?detail=1", 200}, {"/status?id=p1", 503}};
    for (const auto& row : perRequest) {
      EXPECT_EQ(RoundTrip(srv.Addr(), Get(row.target)).status, row.status) << row.target;
    }
  }

  opener.reset();
  for (auto& c : waiting) EXPECT_EQ(c->Read().body, "slow");
}

}  // namespace
}  // namespace httpserver
