// The URI endpoint plugin "plgs.dbs", the datasource loader and a reader in
// a whole process against the test MariaDB, spoken to over HTTP as a web
// client would: records written in steps, rows queried with hostile
// values, a GBK-encoded SQL file, FireDAC deltas and datasets, a cached
// value, and the routes gone once the plugin leaves the list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
