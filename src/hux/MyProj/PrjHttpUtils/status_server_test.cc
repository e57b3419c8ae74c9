// A JSON status route on the shared router behind a real server, for load
// tools such as wrk. Disabled: run it by hand with
//   --gtest_also_run_disabled_tests --gtest_filter=StatusServer.*
// and QUORIN_HTTP_BENCH_ADDR (default 127.0.0.1:18081) and
// QUORIN_HTTP_BENCH_SECONDS (default 20).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"
#include "hux/goutils/httpmux/http_serv.h"
#include "hux/goutils/httpmux/serve_mux.h"

namespace PrjHttpUtils {
namespace {

TEST(StatusServer, DISABLED_ServeForLoadTest) {
  const char* addr = std::getenv("QUORIN_HTTP_BENCH_ADDR");
  const char* secs = std::getenv("QUORIN_HTTP_BENCH_SECONDS");
  RunTicker();
  httpmux::CheckDefaultHttpServeMux()->RegisterHandleFunc(
      "/plug/status", [](httpserver::ResponseWriter& w, httpserver::Request& r) {
        HttpRec rec(&w, &r);
        rec.ResponseJSONValues("code", 0, "runsecs", RunSeconds(), "id", rec.QryAsString("id", ""));
      });
  httpmux::HttpServ serv;
  serv.Addr = addr ? addr : "127.0.0.1:18081";
  serv.ReadTimeout = serv.WriteTimeout = 120 * corekit::Second;
  serv.OnListenSucc = [](httpserver::Server& l) { std::printf("serving on %s\n", l.Addr().c_str()); };
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::seconds(secs ? std::atoi(secs) : 20));
    serv.Close();
  });
  EXPECT_EQ(serv.ServeHttp("tcp4"), httpserver::ErrServerClosed());
  stopper.join();
}

}  // namespace
}  // namespace PrjHttpUtils
