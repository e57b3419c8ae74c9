// The URI endpoint plugin "plgs.dbs", the datasource loader and a reader in
// a whole process against the test MariaDB, spoken to over HTTP as a web
// client would: records written in steps, rows queried with hostile
// values, a GBK-encoded SQL file, FireDAC deltas and datasets, a cached
// value, and the routes gone once the plugin leaves the list.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hux/goutils/db-utils/db_testing.h"
#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;

bool has(const std::string& body, const std::string& part) { return body.find(part) != std::string::npos; }

class Dbs : public quorin_testing::QuorinHost {
 protected:
  void SetUp() override {
    QUORIN_TEST_ENV_OR_SKIP(addr, "QUORIN_TEST_MYSQL");
    QuorinHost::SetUp();
    table = "dbs_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir / "sql");
    // "名称" in GBK.
    std::ofstream(dir / "sql" / "names.sql", std::ios::binary)
        << "select id, name as \xc3\xfb\xb3\xc6 from " + table + " order by id";
    // Links inside the home that lead to the plugin list.
    std::filesystem::create_directories(dir / "sql" / "pre");
    std::filesystem::create_symlink(dir / "appconf.json", dir / "sql" / "pre" / "link.json");
    std::filesystem::create_symlink("../../appconf.json", dir / "sql" / "conf.sql");
    datasource = R"({"id":"dbs","type":"db.datasource","conf":{"datasource":[{"id":"tds",
        "connstring":"quorin:quorin@tcp()" + std::string(addr) + R"()/quorin_test"}]}})";
    reader = R"({"id":"rd","type":"db.reader","conf":{"api-prefix":"/rd","datasource":"tds",
        "sql":"select name from )" + table + R"( where id='$id$'"}})";
    writeList("[" + datasource + "," + endpoints() + "," + reader + "]");
    start();
    ASSERT_TRUE(eventually([&] { return has(post("/dbs/drop", "{}").body, R"("code":0)"); })) << output();
    ASSERT_TRUE(has(post("/dbs/ddl", "{}").body, R"("code":0)"));
  }
  void TearDown() override {
    if (pid > 0) post("/dbs/drop", "{}");
    QuorinHost::TearDown();
  }
  std::string endpoints() const {
    const std::string t = table;
    return R"J({"id":"ep","type":"plgs.dbs","conf":{"api-prefix":"/dbs","default-datasource":"tds",
      "sqlloader-conf":{"home":"sql/"},"list":{
        "/ddl":{"handle":"exec","sql":"create table )J" + t + R"J( (id int primary key, name varchar(50), n int)"},
        "/drop":{"handle":"exec","sql":"drop table if exists )J" + t + R"J("},
        "/q":{"handle":"query","sql":"select id, name from )J" + t + R"J( where name <> '$name$' order by id"},
        "/names":{"handle":"web.query"},
        "/pre":{"handle":"web.query","preloadfile-home":"sql/","tracesql":1},
        "/val":{"handle":"queryval","sql":"select count(*) from )J" + t + R"J("},
        "/dss":{"handle":"dss.update","table":")J" + t + R"J(","keyfields":"id"},
        "/dssr":{"handle":"dss.update"},
        "/fdt":{"handle":"fdt.update"},
        "/fq":{"handle":"fdt.query"}}}})J";
  }
  quorin_testing::Reply post(const std::string& path, const std::string& body) {
    return httpDo(port, "POST", path, body);
  }

  std::string table, datasource, reader;
};

TEST_F(Dbs, StepsQueriesFilesAndDeltasOverHttp) {
  auto dss = post("/dbs/dss", R"({"list":[{"id":"s","list":[{"__type":"insert","id":1,"name":"a"},
      {"__type":"insert","id":2,"name":"o'k"},{"__type":"insert","id":3,"name":"c"},
      {"__type":"insert","id":4,"name":"x' or '1'='1"}]}]})");
  EXPECT_TRUE(has(dss.body, R"("s":"4/0/0")") && has(dss.body, R"("code":0)")) << dss.body;
  EXPECT_EQ(post("/dbs/val", "").body, "4");
  // A quote in a value stays inside the literal: the row holding the
  // hostile text byte for byte is the one left out (injected, the
  // condition would hold for every row).
  auto q = post("/dbs/q", R"({"args":{"name":"x' or '1'='1"}})");
  EXPECT_TRUE(has(q.body, R"("id":"1")") && has(q.body, R"("id":"2")") && has(q.body, R"("id":"3")")) << q.body;
  EXPECT_FALSE(has(q.body, R"("id":"4")")) << q.body;
  auto okq = post("/dbs/q?args.name=o'k", "");
  EXPECT_TRUE(has(okq.body, R"("id":"1")") && has(okq.body, R"("id":"4")")) << okq.body;
  EXPECT_FALSE(has(okq.body, R"("id":"2")")) << okq.body;
  auto names = post("/dbs/names", R"({"sql":{"file":"names.sql"}})");
  EXPECT_TRUE(has(names.body, R"(\u540D\u79F0":"a")")) << names.body;
  auto fdt = post("/dbs/fdt", R"({"list":[{"id":"d","uptable":")" + table + R"(","keyfields":"id",
      "delta":[{"RowState":"Modified","Current":{"n":7},"Original":{"id":1}},{"RowState":"Deleted","Original":{"id":3}}]}]})");
  EXPECT_TRUE(has(fdt.body, R"("upcnt":2)")) << fdt.body;
  auto hostile = post("/dbs/fdt", R"({"list":[{"id":"h","uptable":")" + table + R"( where 1=1","keyfields":"id",
      "delta":[{"RowState":"Deleted","Original":{"id":1}}]}]})");
  EXPECT_TRUE(has(hostile.body, R"("code":-1)")) << hostile.body;
  auto fq = post("/dbs/fq", R"({"base64":0,"sql":"select id, n from )" + table + R"( where id=1"})");
  EXPECT_TRUE(has(fq.body, R"(\"DataType\":\"Int32\")") && has(fq.body, R"(\"n\":7)")) << fq.body;
  EXPECT_TRUE(has(httpDo(port, "GET", "/rd/get?id=2").body, R"("val":"o'k")"));
  // Once the plugin leaves the list its routes go; the reader stays.
  writeList("[" + datasource + "," + reader + "]");
  EXPECT_TRUE(eventually([&] { return post("/dbs/q", "{}").status == 404; })) << output();
  EXPECT_TRUE(has(httpDo(port, "GET", "/rd/get?id=1").body, R"("val":"a")"));
  writeList("[" + datasource + "," + endpoints() + "," + reader + "]");
  EXPECT_TRUE(eventually([&] { return has(post("/dbs/drop", "{}").body, R"("code":0)"); })) << output();
}

// The plugin list holds the datasource passwords: no request reads it,
// whether as a preload file, a statement file or a table of another
// database.
TEST_F(Dbs, RequestsNameNoFileAndNoOtherDatabase) {
  const std::string list = (dir / "appconf.json").string();
  auto preload = post("/dbs/names", R"({"preloadfile":")" + list.substr(1) + R"(","sql":"select 1 as one"})");
  EXPECT_TRUE(has(preload.body, R"("code":-1)")) << preload.body;
  EXPECT_FALSE(has(preload.body, "connstring")) << preload.body;
  auto file = post("/dbs/fq", R"({"base64":0,"sql-file":"appconf.json"})");
  EXPECT_TRUE(has(file.body, R"("msg":"sql\u4E3A\u7A7A")")) << file.body;  // "sql为空": nothing read
  auto other = post("/dbs/dssr", R"({"list":[{"list":[{"__type":"update","User":"quorin","Host":"x"}],
      "__updateTable":"mysql.user","__keyFields":"User"}]})");
  EXPECT_TRUE(has(other.body, "mysql.user]")) << other.body;
  EXPECT_TRUE(has(other.body, R"("code":-1)")) << other.body;
  // No way through a link, a missing directory or a step up.
  for (const std::string name : {"pre/link.json", "nosuch/../pre/link.json", "pre/nosuch/../link.json", "../appconf.json",
                                 "conf.sql", "nosuch/../conf.sql"}) {
    SCOPED_TRACE(name);
    auto pre = post("/dbs/pre", R"({"sql":"select 1 as one","preloadfile":")" + name + R"("})");
    EXPECT_TRUE(has(pre.body, R"("code":-1)")) << pre.body;
    EXPECT_FALSE(has(pre.body, "connstring")) << pre.body;
    auto sql = post("/dbs/pre", R"({"sql":{"file":")" + name + R"("}})");
    EXPECT_TRUE(has(sql.body, R"("code":-1)")) << sql.body;
    EXPECT_FALSE(has(sql.body, "connstring")) << sql.body;
    auto step = post("/dbs/dssr", R"({"list":[{"sql":{"file":")" + name + R"("}}]})");
    EXPECT_TRUE(has(step.body, R"("code":-1)")) << step.body;
    EXPECT_FALSE(has(step.body, "connstring")) << step.body;
  }
  // Nor through a datasource of the process the plugin does not list.
  auto ds = post("/dbs/names", R"({"sql":"select 1 as one","datasource":"dsother"})");
  EXPECT_TRUE(has(ds.body, R"("msg":"\u4E0D\u5141\u8BB8\u7684\u6570\u636E\u6E90[dsother]")")) << ds.body;
  auto dss = post("/dbs/dssr?datasource=dsother", R"({"list":{}})");
  EXPECT_TRUE(has(dss.body, R"(\u4E0D\u5141\u8BB8\u7684\u6570\u636E\u6E90[dsother])")) << dss.body;
}

// A reply path of 100,000 steps is refused before any tree is shaped by
// it, and the process goes on serving.
TEST_F(Dbs, DeepListFieldsAreRefused) {
  std::string path = "a";
  for (int i = 1; i < 100000; i++) path += ".a";
  auto deep = post("/dbs/names", R"({"sql":"select 1 as one","list-field":")" + path + R"("})");
  EXPECT_TRUE(has(deep.body, R"("msg":"[list-field] path has more than 64 steps")")) << deep.body.substr(0, 300);
  auto ok = post("/dbs/names", R"({"sql":"select 1 as one","list-field":"a.b"})");
  EXPECT_TRUE(has(ok.body, R"("a":{"b":[{"one":"1"}]})")) << ok.body;
}

// A request that gives up after 30 s: status 0 when nothing came.
quorin_testing::Reply timedDo(int port, const std::string& method, const std::string& path,
                              const std::string& body = "") {
  quorin_testing::Reply r;
  const int fd = quorin_testing::dialLoopback(port);
  if (fd < 0) return r;
  const timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
  quorin_testing::sendAll(fd, req.data(), req.size());
  std::string resp;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) resp.append(buf, static_cast<size_t>(n));
  close(fd);
  if (resp.size() > 12) r.status = std::stoi(resp.substr(9, 3));
  const size_t sep = resp.find("\r\n\r\n");
  if (sep != std::string::npos) r.body = resp.substr(sep + 4);
  return r;
}

long statusValue(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == name + ":" && in >> value) return value;
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

// Every route of every database plugin type against the shapes that
// multiply: results of many rows or one huge cell, replacement lists that
// feed each other with case-varied keys, long file names, and 400 requests
// at once against a server that never answers. The process's peak memory
// stays below +256 MB, its threads few, every answer small or a
// refusal, and routes on the working datasource keep answering.
TEST_F(Dbs, EveryRouteStaysWithinItsBudgets) {
  db_utils::testing::SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  std::ofstream(dir / "sql" / "one.sql") << "select 1 as one";
  const std::string many = "select repeat('x', 10000) as v from seq_1_to_20000";  // 200 MB
  const std::string cell = "select repeat('x', 12000000) as v";                   // one 12 MB value
  const std::string silentDs = R"({"id":"sil","type":"db.datasource","conf":{"datasource":[{"id":"quiet",
      "connstring":"u:p@tcp(127.0.0.1:)" + std::to_string(silent.Port()) + R"()/db"}]}})";
  const std::string sweep = R"J({"id":"sw","type":"plgs.dbs","conf":{"api-prefix":"/sw","default-datasource":"tds",
      "sqlloader-conf":{"home":"sql/"},"list":{
        "/q":{"handle":"query","sql":")J" + many + R"J("},
        "/qc":{"handle":"query","sql":")J" + cell + R"J("},
        "/v":{"handle":"queryval","sql":")J" + many + R"J("},
        "/vc":{"handle":"queryval","sql":")J" + cell + R"J("},
        "/w":{"handle":"web.query"},
        "/f":{"handle":"fdt.query"},
        "/d":{"handle":"dss.update"},
        "/s":{"handle":"queryval","datasource":"quiet","sql":"select 1"}}}})J";
  const std::string readers = R"J({"id":"r1","type":"db.reader","conf":{"api-prefix":"/r1","datasource":"tds",
        "sql":")J" + cell + R"J( from dual where '$id$'<>''"}},
      {"id":"r2","type":"db.varlst.reader","conf":{"api-prefix":"/r2","datasource":"tds",
        "sql":"select 'k', repeat('x', 10000) from seq_1_to_20000 where '$type$'<>''"}},
      {"id":"r3","type":"db.table2list","conf":{"api-prefix":"/r3","datasource":"tds","sql":")J" + many + R"J("}},
      {"id":"bx","type":"db.base","conf":{"default-datasource":"tds","api-prefix":"/bx/",
        "dbres":{"huge":{"$sel":{"sql":")J" + many + R"J("}},"cell":{"$sel":{"sql":")J" + cell + R"J("}}}}})J";
  writeList("[" + datasource + "," + silentDs + "," + endpoints() + "," + reader + "," + sweep + "," + readers + "]");
  // Under the address sanitizer freed memory waits in a quarantine before
  // reuse; a small one keeps the peak what the process itself holds.
  signalAndAwait(SIGTERM);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string before = asan ? asan : "";
  setenv("ASAN_OPTIONS", (before + ":quarantine_size_mb=16").c_str(), 1);
  start();
  setenv("ASAN_OPTIONS", before.c_str(), 1);
  ASSERT_TRUE(eventually([&] { return post("/sw/w", R"({"sql":"select 1 as one"})").status == 200; })) << output();
  ASSERT_TRUE(eventually([&] { return httpDo(port, "GET", "/bx/huge/list?pagesize=1").status != 404; }));
  const long baseline = statusValue(pid, "VmRSS");
  const long baseThreads = statusValue(pid, "Threads");

  const std::string k(1000, 'x');
  const std::string nested = R"({"script":"select 'x' as v","rep_params":{"x":")" + k + R"(","X":")" + k +
                             R"("},"params":{"x":")" + k + R"("}})";
  std::string dots;
  for (int i = 0; i < 100000; i++) dots += "./";
  struct Route {
    std::string method, path, body;
  };
  const std::vector<Route> routes = {
      {"POST", "/sw/q", "{}"},
      {"POST", "/sw/qc", "{}"},
      {"POST", "/sw/v", ""},
      {"POST", "/sw/vc", ""},
      {"POST", "/sw/w", R"({"sql":")" + many + R"("})"},
      {"POST", "/sw/w", R"({"sql":)" + nested + "}"},
      {"POST", "/sw/w", R"({"sql":{"file":")" + dots + R"(one.sql"}})"},
      {"POST", "/sw/f", R"({"base64":0,"sql":")" + many + R"("})"},
      {"POST", "/sw/f", R"({"sql":")" + cell + R"("})"},
      {"POST", "/dbs/dssr", R"({"list":[{"sql":")" + many + R"("}]})"},
      {"POST", "/dbs/dssr", R"({"list":[{"sql":)" + nested + "}]}"},
      {"GET", "/r1/get?id=1", ""},
      {"GET", "/r2/get?type=a", ""},
      {"GET", "/r3/get", ""},
      {"GET", "/bx/huge/list?pagesize=100000", ""},
      {"GET", "/bx/cell/list", ""},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.path + " " + r.body.substr(0, 80));
    std::vector<std::thread> clients;
    std::vector<quorin_testing::Reply> got(4);
    for (size_t i = 0; i < got.size(); i++) {
      clients.emplace_back([&, i] { got[i] = timedDo(port, r.method, r.path, r.body); });
    }
    for (std::thread& t : clients) t.join();
    for (const quorin_testing::Reply& g : got) {
      EXPECT_NE(g.status, 0) << "no answer";
      EXPECT_LE(g.body.size(), size_t(5) << 20);
    }
  }
  const long peak = statusValue(pid, "VmHWM");
  EXPECT_LT(peak - baseline, 256L * 1024) << "peak " << peak << " KiB, at start " << baseline << " KiB";

  // 400 at once against the silent server: few wait, the rest are refused
  // at once, and routes on the working datasource answer meanwhile.
  std::atomic<int> answered{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < 400; i++) {
    flood.emplace_back([&] {
      if (timedDo(port, "POST", "/sw/s").status != 0) answered++;
    });
  }
  const auto rd = timedDo(port, "GET", "/rd/get?id=1");
  EXPECT_EQ(rd.status, 200) << rd.body;
  const auto list = timedDo(port, "GET", "/bx/huge/list?pagesize=1&page=1");
  EXPECT_EQ(list.status, 200) << list.body.substr(0, 200);
  const long threads = statusValue(pid, "Threads");
  for (std::thread& t : flood) t.join();
  silent.HangUp();
  EXPECT_EQ(answered.load(), 400);
  EXPECT_LT(threads - baseThreads, 100) << threads << " threads, " << baseThreads << " at start";
  EXPECT_EQ(post("/sw/w", R"({"sql":"select 1 as one"})").status, 200);
}

}  // namespace
