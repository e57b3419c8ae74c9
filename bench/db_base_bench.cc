// A 20-row page of a named resource listed over HTTP by 16 clients, next to
// the same statement sent by 16 plain Connector/C connections, against the
// test MariaDB (QUORIN_TEST_MYSQL, scripts/test-services.sh). Each reports
// requests per second and the p99 latency of its threads.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/plg/plgdb/plg_db_base.h"
#include "hux/plg/plgdb/register.h"
#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace {

const std::string kTable = "dbbase_bench_rows";
const std::string kPageSQL = "select id,name from " + kTable + " ORDER BY id LIMIT 20, 20 ";

// host and port of the test server, or empty.
std::pair<std::string, unsigned> TestServer() {
  const char* addr = std::getenv("QUORIN_TEST_MYSQL");
  if (addr == nullptr || *addr == 0) return {"", 0};
  const std::string a(addr);
  const size_t colon = a.rfind(':');
  return {a.substr(0, colon), static_cast<unsigned>(std::atoi(a.c_str() + colon + 1))};
}

MYSQL* Connect() {
  auto [host, port] = TestServer();
  MYSQL* my = mysql_init(nullptr);
  if (!mysql_real_connect(my, host.c_str(), "quorin", "quorin", "quorin_test", port, nullptr, 0)) {
    mysql_close(my);
    return nullptr;
  }
  mysql_set_character_set(my, "utf8mb4");
  return my;
}

// The table, 200 rows, and a "db.base" plugin serving it on a loopback
// server of the shared router; made once for the run.
struct Fixture {
  std::string err;
  std::unique_ptr<httpserver::testing::TestServer> srv;
  std::shared_ptr<plgdb::PlgDBBase> plug;
};

Fixture& Setup() {
  static Fixture& f = *[] {
    auto* fx = new Fixture;
    auto [host, port] = TestServer();
    if (host.empty()) {
      fx->err = "QUORIN_TEST_MYSQL not set: start scripts/test-services.sh";
      return fx;
    }
    MYSQL* my = Connect();
    if (my == nullptr) {
      fx->err = "cannot connect to the test server";
      return fx;
    }
    std::string rows;
    for (int i = 1; i <= 200; i++) rows += (i > 1 ? "," : "") + ("(" + std::to_string(i) + ",'row-" + std::to_string(i) + "')");
    for (const std::string& sql : {"drop table if exists " + kTable,
                                   "create table " + kTable + " (id int primary key, name varchar(50))",
                                   "insert into " + kTable + " values " + rows}) {
      if (mysql_real_query(my, sql.data(), sql.size()) != 0) fx->err = mysql_error(my);
    }
    mysql_close(my);
    plgdb::Register();
    httpmux::CheckDefaultHttpServeMux();
    fx->srv = std::make_unique<httpserver::testing::TestServer>(nullptr);
    fx->plug = std::make_shared<plgdb::PlgDBBase>();
    fx->plug->SetPlugID("dbbench");
    auto [conf, perr] = wrapper::NewSVFromBuf(
        R"({"datasource":[{"id":"bench","connstring":"quorin:quorin@tcp()" + host + ":" + std::to_string(port) +
        R"()/quorin_test"}],"default-datasource":"bench","api-prefix":"/dbbench/","dbblock-max":64,
        "dbres":{"rows":{"$sel":{"sql":"select id,name from )" + kTable + R"(","orderby":"id"}}}})");
    fx->plug->ReloadConf(conf);
    return fx;
  }();
  return f;
}

// Requests per second come from the iterations; the p99 of each thread's
// latencies is averaged over the threads.
void ReportP99(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p99_us"] = benchmark::Counter(us[us.size() * 99 / 100], benchmark::Counter::kAvgThreads);
  state.SetItemsProcessed(state.iterations());
}

void BM_DBBaseListPageHttp(benchmark::State& state) {
  Fixture& f = Setup();
  if (!f.err.empty()) {
    state.SkipWithError(f.err.c_str());
    return;
  }
  httpserver::testing::RawConn c(f.srv->Addr());
  const std::string body = R"({"page":2,"pagesize":20,"reqcnt":0})";
  const std::string req = "POST /dbbench/rows/list HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n"
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = c.Send(req) ? c.Read() : httpserver::testing::Reply{};
    if (!r.ok || r.body.find(R"("name":"row-40")") == std::string::npos) {
      state.SkipWithError(("request failed: " + r.body.substr(0, 200)).c_str());
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  ReportP99(state, us);
}
BENCHMARK(BM_DBBaseListPageHttp)->Threads(16)->UseRealTime()->MinTime(3);

// The plugin's own share: the same request handed to its route handler
// without the network.
void BM_DBBaseListPageInProcess(benchmark::State& state) {
  Fixture& f = Setup();
  if (!f.err.empty()) {
    state.SkipWithError(f.err.c_str());
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("POST", "/dbbench/rows/list", R"({"page":2,"pagesize":20,"reqcnt":0})");
    r.Header.Set("Content-Type", "application/json");
    f.plug->OnHttpDBHandler(w, r);
    if (w.Body.find(R"("name":"row-40")") == std::string::npos) {
      state.SkipWithError(("request failed: " + w.Body.substr(0, 200)).c_str());
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  ReportP99(state, us);
}
BENCHMARK(BM_DBBaseListPageInProcess)->Threads(16)->UseRealTime()->MinTime(3);

void BM_DBBaseListPageConnectorC(benchmark::State& state) {
  Fixture& f = Setup();
  if (!f.err.empty()) {
    state.SkipWithError(f.err.c_str());
    return;
  }
  MYSQL* my = Connect();
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    MYSQL_RES* res = nullptr;
    if (my == nullptr || mysql_real_query(my, kPageSQL.data(), kPageSQL.size()) != 0 ||
        (res = mysql_store_result(my)) == nullptr) {
      state.SkipWithError("query failed");
      break;
    }
    int64_t n = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) n += row[0] != nullptr;
    mysql_free_result(res);
    benchmark::DoNotOptimize(n);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  if (my) mysql_close(my);
  ReportP99(state, us);
}
BENCHMARK(BM_DBBaseListPageConnectorC)->Threads(16)->UseRealTime()->MinTime(3);

}  // namespace
