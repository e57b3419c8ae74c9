/*
 * Checks route choice, removal, the entry hook, the never-blocks query and caught exceptions by
 * calling the router directly with a recorder. The last test mounts routers on the server's
 * default router and talks to them over a real socket through HttpServ. Handlers made by Named
 * answer with their name and the path they received, so one body shows both which route won and
 * what was cut from the path.
 */
#include "hux/goutils/httpmux/serve_mux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "corekit/files_testing.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/httpmux/http_serv.h"
#include "hux/goutils/utils/panic_handler.h"
#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace httpmux {
namespace {

using httpserver::NewRequest;
using httpserver::ResponseRecorder;

std::shared_ptr<Handler> Named(std::string name) {
  return httpserver::HandlerOf([name](ResponseWriter& w, Request& r) { w.Write(name + ":" + r.URL.Path); });
}

// Bypasses the server's default router, so no path cleaning or redirect takes place here.
ResponseRecorder Serve(HttpServeMux& mux, std::string_view target) {
  ResponseRecorder w;
  Request r = NewRequest("GET", target);
  mux.ServeHTTP(w, r);
  return w;
}

TEST(HttpServeMux, ExactRoutesWinThenTheLongestPrefix) {
  HttpServeMux mux("");
  ASSERT_TRUE(mux.RegisterHandler("/a/", Named("a")));
  ASSERT_TRUE(mux.RegisterHandler("/a/b/", Named("ab")));
  ASSERT_TRUE(mux.RegisterHandler("/x/", Named("x1")));  // as long as /a/, older
  ASSERT_TRUE(mux.RegisterHandler("/status", Named("status")));
  mux.RegisterHandleFunc("/plug/", [](ResponseWriter& w, Request&) { w.Write("plug"); });
  // "/a" and "/plug" miss because a prefix route includes its final "/", and "/status/x" misses
  // because "/status" is an exact route only.
  struct {
    const char* path;
    int code;
    const char* body;
  } rows[] = {
      {"/a/b/c", 200, "ab:/a/b/c"},  {"/a/c", 200, "a:/a/c"},       {"/a/", 200, "a:/a/"},
      {"/a/b/", 200, "ab:/a/b/"},    {"/status", 200, "status:/status"},
      {"/status/x", 404, "404 page not found\n"},
      {"/a", 404, "404 page not found\n"},
      {"/plug/abc/status", 200, "plug"}, {"/plug", 404, "404 page not found\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    ResponseRecorder w = Serve(mux, row.path);
    EXPECT_EQ(w.Code, row.code);
    EXPECT_EQ(w.Body, row.body);
  }
  ResponseRecorder miss = Serve(mux, "/nothing");
  EXPECT_EQ(miss.Sent().Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(miss.Sent().Get("X-Content-Type-Options"), "nosniff");
}

TEST(HttpServeMux, FirstRegistrationStaysAndRemovalTakesBothRoutes) {
  HttpServeMux mux("");
  ASSERT_TRUE(mux.RegisterHandler("/a/", Named("first")));
  EXPECT_FALSE(mux.RegisterHandler("/a/", Named("second")));
  EXPECT_FALSE(mux.RegisterHandler("", Named("empty")));
  EXPECT_EQ(Serve(mux, "/a/x").Body, "first:/a/x");
  // Removing a path that was never registered must leave the other routes alone.
  mux.UnRegisterHandleFunc("/never");
  mux.UnRegisterHandleFunc("/a/");
  // "/a/" was found through the exact map and "/a/x" through the prefix list, so the two checks
  // prove that both entries are gone.
  EXPECT_EQ(Serve(mux, "/a/").Code, 404);
  EXPECT_EQ(Serve(mux, "/a/x").Code, 404);
  EXPECT_TRUE(mux.RegisterHandler("/a/", Named("again")));
  EXPECT_EQ(Serve(mux, "/a/x").Body, "again:/a/x");
}

TEST(HttpServeMux, TheEntryHookMayAnswerItselfAndIsReplaced) {
  HttpServeMux mux("");
  std::atomic<int> routed{0};
  mux.RegisterHandleFunc("/x", [&](ResponseWriter& w, Request&) {
    routed++;
    w.Write("x");
  });
  mux.SetOnHttpRequestEntry([](ResponseWriter& w, Request&) {
    httpserver::WriteError(w, "访问接口限流, 请稍后进行尝试!", 503);
    // Returning false stops the routing, which the unchanged counter below confirms.
    return false;
  });
  ResponseRecorder refused = Serve(mux, "/x");
  EXPECT_EQ(refused.Code, 503);
  EXPECT_EQ(refused.Body, "访问接口限流, 请稍后进行尝试!\n");
  EXPECT_EQ(routed.load(), 0);
  mux.SetOnHttpRequestEntry([](ResponseWriter&, Request&) { return true; });
  EXPECT_EQ(Serve(mux, "/x").Body, "x");
  EXPECT_EQ(routed.load(), 1);

  // Hooks swapped while requests run: every request sees one whole hook.
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int i = 0; !stop; i++) {
      // i never drops below 0, so each hook lets the request pass; capturing it gives every hook
      // state that a torn swap would damage.
      mux.SetOnHttpRequestEntry([i](ResponseWriter&, Request&) { return i >= 0; });
    }
  });
  for (int i = 0; i < 2000; i++) Serve(mux, "/x");
  stop = true;
  // The setter must end before the test returns, as it uses the local router and flag.
  setter.join();
  // One request before the loop and 2000 in it: none was lost or refused during the swaps.
  EXPECT_EQ(routed.load(), 2001);
}

// Whether a request may be served on the I/O thread is its route's to
// say, found as ServeHTTP finds it: under the mount prefix, exact before
// prefix routes; a path without a route is a 404, which never blocks.
TEST(HttpServeMux, ARouteSaysWhetherItNeverBlocks) {
  HttpServeMux mux("/ctl");
  ASSERT_TRUE(mux.RegisterHandler("/quick", httpserver::NonBlocking(Named("quick"))));
  ASSERT_TRUE(mux.RegisterHandler("/tree/", httpserver::NonBlocking(Named("tree"))));
  // An exact route inside the "/tree/" prefix, not marked as non-blocking: it must win over the
  // prefix route and answer false.
  ASSERT_TRUE(mux.RegisterHandler("/tree/db", Named("db")));
  ASSERT_TRUE(mux.RegisterHandler("/db/", Named("db")));
  struct {
    const char* target;
    bool never;
  } rows[] = {
      {"/ctl/quick", true}, {"/ctl/tree/a", true}, {"/ctl/tree/db", false}, {"/ctl/db/list", false},
      {"/ctl/nothing", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(mux.NeverBlocks(NewRequest("GET", row.target)), row.never);
  }
}

TEST(HttpServeMux, AFailingHandlerIsCaughtAndTheReplyEnds) {
  corekit::TempDir dir;
  utils::SetDumpDirectory(dir.path() + "/");
  HttpServeMux mux("");
  mux.RegisterHandleFunc("/boom", [](ResponseWriter&, Request&) { throw std::runtime_error("boom"); });
  ResponseRecorder w = Serve(mux, "/boom");
  // The catch writes nothing to the reply, so the recorder shows its plain 200 with an empty body.
  EXPECT_EQ(w.Code, 200);
  EXPECT_EQ(w.Body, "");
}

// The shared router and a prefix router on the server's default router,
// reached over a socket.
TEST(HttpServeMux, MountedRoutersThroughTheServer) {
  auto shared = CheckDefaultHttpServeMux();
  EXPECT_EQ(shared, CheckDefaultHttpServeMux());
  EXPECT_TRUE(shared->IsRootPattern());
  ASSERT_TRUE(Handle("/a/b", Named("ab")));
  // The shared router refuses a taken path, and the refusal comes back through Handle.
  EXPECT_FALSE(Handle("/a/b", Named("again")));
  auto api = NewHttpServeMux("/api/");
  // The prefix is kept without its final "/", while the mount pattern on the default router is
  // "/api/".
  EXPECT_EQ(api->PrefixPattern(), "/api");
  api->RegisterHandler("/x", Named("api"));

  HttpServ serv;
  // Port 0 lets the system pick a free port; OnListenSucc reports which one.
  serv.Addr = "127.0.0.1:0";
  // Hands the address from the server thread to the test, which thereby also waits until listening
  // has succeeded.
  std::promise<std::string> listening;
  serv.OnListenSucc = [&](httpserver::Server& l) { listening.set_value(l.Addr()); };
  // ServeHttp blocks until Close, so it needs its own thread, and its result is checked there.
  std::thread t([&] { EXPECT_EQ(serv.ServeHttp("tcp4"), httpserver::ErrServerClosed()); });
  struct Stop {  // also when an assertion below ends the test early
    HttpServ& serv;
    std::thread& t;
    ~Stop() {
      // Close has to come before join, since the thread ends only once ServeHttp returns. A thread
      // destroyed without a join would terminate the process.
      serv.Close();
      t.join();
    }
  } stop{serv, t};
  auto addr = listening.get_future();
  // The wait is bounded, so a failed listen fails the test instead of hanging it.
  ASSERT_EQ(addr.wait_for(tasks::kEventually), std::future_status::ready);
  const std::string bound = addr.get();

  auto get = [&](std::string_view target) {
    return httpserver::testing::RoundTrip(bound, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  };
  EXPECT_EQ(get("/a/b").body, "ab:/a/b");
  // The default router cleans "/a//./b" to "/a/b" and redirects there, with the query kept.
  auto moved = get("/a//./b?q=1");
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(moved.header.Get("Location"), "/a/b?q=1");
  // The handler sees "/x": the mount prefix was cut from "/api/x".
  EXPECT_EQ(get("/api/x").body, "api:/x");
  // Only "/api/" is mounted, so the bare "/api" is redirected to it.
  EXPECT_EQ(get("/api").header.Get("Location"), "/api/");
  auto miss = get("/none");
  EXPECT_EQ(miss.status, 404);
  EXPECT_EQ(miss.body, "404 page not found\n");
  EXPECT_EQ(miss.header.Get("X-Content-Type-Options"), "nosniff");
  // The route is removed while the server is running, and the next request already misses it.
  UnHandle("/a/b");
  EXPECT_EQ(get("/a/b").status, 404);

  // A second server on the same address: the listen error, no callback.
  HttpServ clash;
  clash.Addr = bound;
  bool called = false;
  clash.OnListenSucc = [&](httpserver::Server&) { called = true; };
  // Safe to call on the test's own thread: the failed listen returns before OnListenSucc and
  // before serving could block.
  corekit::Error err = clash.ServeHttp("tcp4");
  EXPECT_EQ(err.Error(), "listen tcp4 " + bound + ": bind: Address already in use");
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace httpmux
