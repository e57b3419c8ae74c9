#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "platform/httpserver/http_testing.h"

namespace {

// A router with one JSON status route, served on 127.0.0.1 for the whole
// benchmark run.
httpserver::testing::TestServer& StatusServer() {
  static httpserver::testing::TestServer* srv = [] {
    auto mux = std::make_shared<httpmux::HttpServeMux>("");
    mux->RegisterHandleFunc("/plug/status", [](httpserver::ResponseWriter& w, httpserver::Request& r) {
      PrjHttpUtils::HttpRec rec(&w, &r);
      rec.ResponseJSONValues("code", 0, "runsecs", PrjHttpUtils::RunSeconds(), "id", rec.QryAsString("id", ""));
    });
    return new httpserver::testing::TestServer(mux);
  }();
  return *srv;
}

// Request/reply round trips over one kept-alive connection per thread:
// socket, parsing, the handler pool hop, routing, the record and the JSON
// reply.
void BM_HttpStatusKeepAlive(benchmark::State& state) {
  httpserver::testing::RawConn c(StatusServer().Addr());
  const std::string req = "GET /plug/status?id=webctrl HTTP/1.1\r\nHost: bench\r\n\r\n";
  for (auto _ : state) {
    if (!c.Send(req) || !c.Read().ok) {
      state.SkipWithError("request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpStatusKeepAlive)->UseRealTime();
BENCHMARK(BM_HttpStatusKeepAlive)->Threads(8)->UseRealTime();
BENCHMARK(BM_HttpStatusKeepAlive)->Threads(16)->UseRealTime();

}  // namespace
