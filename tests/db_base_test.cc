// The named-resource plugin "db.base" in a whole process against the test
// MariaDB: resources from a file and from the configuration, served over
// HTTP as a client would use them (add, list with paging, get, update,
// delete, batches, exec), with hostile values and order texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;

// The decoded text of the first JSON string member "key" in body.
std::string jsonText(const std::string& body, const std::string& key) {
  const std::string mark = "\"" + key + "\":\"";
  size_t i = body.find(mark);
  if (i == std::string::npos) return "<missing " + key + ">";
  std::string out;
  auto utf8 = [&](uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  };
  for (i += mark.size(); i < body.size() && body[i] != '"'; i++) {
    if (body[i] != '\\') {
      out += body[i];
      continue;
    }
    const char e = body[++i];
    if (e == 'u') {
      uint32_t c = std::stoul(body.substr(i + 1, 4), nullptr, 16);
      i += 4;
      if (c >= 0xD800 && c < 0xDC00 && body.compare(i + 1, 2, "\\u") == 0) {
        const uint32_t lo = std::stoul(body.substr(i + 3, 4), nullptr, 16);
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 6;
      }
      utf8(c);
    } else {
      const std::string from = "bfnrt", to = "\b\f\n\r\t";
      const size_t k = from.find(e);
      out += k == std::string::npos ? e : to[k];
    }
  }
  return out;
}

// A JSON string literal of raw bytes (valid UTF-8), control bytes escaped.
std::string jsonLiteral(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

bool has(const std::string& body, const std::string& part) { return body.find(part) != std::string::npos; }

class DBBase : public quorin_testing::QuorinHost {
 protected:
  void SetUp() override {
    QUORIN_TEST_ENV_OR_SKIP(addr, "QUORIN_TEST_MYSQL");
    QuorinHost::SetUp();
    table = "dbbase_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string t = table;
    // The file's resources; the configuration adds the queued plugin's.
    std::ofstream(dir / "res.json") << R"J({"list":[
      {"id":"ddl","conf":{"$exec":"create table )J" + t + R"J( (id int primary key, name varchar(200) character set utf8mb4 collate utf8mb4_bin)"}},
      {"id":"drop","conf":{"$exec":"drop table if exists )J" + t + R"J("}},
      {"id":"fill","conf":{"$exec":"set statement max_recursive_iterations=100000 for insert into )J" + t + R"J( (id,name) with recursive s(n) as (select 1000 union all select n+1 from s where n<$last$) select n, concat('r',n) from s"}},
      {"id":"t","conf":{
        "$sel":{"sql":"select $fields$ from )J" + t + R"J(","fields":"id,name","orderby":"id","__tracesql":1,
                "args":{"id":"id=$id$","name":"name=$name$"}},
        "$update":{"table":")J" + t + R"J(","keyfields":"id"}}},
      {"id":"setname","conf":{"$sql":"update )J" + t + R"J( set name=$name$ where id=$id$"}},
      {"id":"tb","conf":{"$update":{"table":")J" + t + R"J(","keyfields":"id","trans":true}}},
      {"id":"prot","conf":{"$update":{"table":")J" + t + R"J(","keyfields":"id",
        "ignoreupdatefields":"n; name","ignoreinsertfields":"name"}}}
    ]})J";
    writeList(R"J([{"id":"dbb","type":"db.base","conf":{
        "datasource":[{"id":"tds","connstring":"quorin:quorin@tcp()J" + std::string(addr) + R"J()/quorin_test"}],
        "default-datasource":"tds","api-prefix":"/dbapi/","db-res-file":"res.json","request-dbnames":"quorin_test",
        "request-datasources":"nosuch_ds"}},
      {"id":"dbq","type":"db.base","conf":{"default-datasource":"tds","api-prefix":"/dbq/","db-res-prefix":"q.",
        "dbup_task_key":"dbq-writes","trace-debug":1,
        "dbres":{"t":{"$update":{"table":")J" + t + R"J(","keyfields":"id"}}}}}])J");
    start();
    ASSERT_TRUE(eventually([&] { return has(post("/dbapi/drop/exec", "{}").body, R"("code":0)"); })) << output();
    ASSERT_TRUE(has(post("/dbapi/ddl/exec", "{}").body, R"("code":0)"));
  }
  void TearDown() override {
    if (pid > 0) post("/dbapi/drop/exec", "{}");
    QuorinHost::TearDown();
  }
  quorin_testing::Reply post(const std::string& path, const std::string& body) {
    return httpDo(port, "POST", path, body);
  }
  std::string add(int id, const std::string& name) {
    return post("/dbapi/t/add", R"({"data":{"id":)" + std::to_string(id) + R"(,"name":)" + jsonLiteral(name) + "}}")
        .body;
  }

  std::string table;
};

TEST_F(DBBase, RecordsAreAddedListedReadUpdatedAndDeleted) {
  const std::string added = add(1, "a'b");
  EXPECT_TRUE(has(added, R"("code":0)") && has(added, R"("upcnt":1)")) << added;
  for (int id = 2; id <= 25; id++) ASSERT_TRUE(has(add(id, "n" + std::to_string(id)), R"("upcnt":1)"));

  const std::string page = post("/dbapi/t/list", R"({"page":2,"pagesize":10})").body;
  EXPECT_TRUE(has(page, R"("allcount":25)") && has(page, R"("allpage":3)")) << page;
  EXPECT_TRUE(has(page, R"("data":[{"id":"11","name":"n11"})") && has(page, R"({"id":"20","name":"n20"}])")) << page;
  const std::string plain = post("/dbapi/t/list", "{}").body;
  EXPECT_FALSE(has(plain, "allcount")) << plain;
  EXPECT_TRUE(has(plain, R"({"id":"25","name":"n25"}])")) << plain;

  EXPECT_EQ(jsonText(post("/dbapi/t/get", R"({"args":{"id":1}})").body, "name"), "a'b");
  EXPECT_TRUE(has(post("/dbapi/t/update", R"({"data":{"id":1,"name":"z"}})").body, R"("upcnt":1)"));
  EXPECT_EQ(jsonText(post("/dbapi/t/get?args.id=1", "{}").body, "name"), "z");
  const std::string noKey = post("/dbapi/t/update", R"({"data":{"name":"q"}})").body;
  EXPECT_TRUE(has(noKey, R"("errcode":20000)")) << noKey;

  EXPECT_TRUE(has(post("/dbapi/t/del", R"({"data":{"id":1}})").body, R"("upcnt":1)"));
  const std::string gone = post("/dbapi/t/get", R"({"args":{"id":1}})").body;
  EXPECT_TRUE(has(gone, R"("data":{})")) << gone;
  const std::string missing = post("/dbapi/nosuch/list", "{}").body;
  EXPECT_TRUE(has(missing, R"("errcode":20000)")) << missing;
  EXPECT_EQ(jsonText(missing, "msg"), "找不到对应的资源[nosuch]");
}

TEST_F(DBBase, ABatchInATransactionWhoseRecordFailsKeepsNothing) {
  const std::string failed =
      post("/dbapi/tb/batchupdate",
           R"({"data":[{"id":7,"name":"x","__uptype":2},{"id":7,"name":"dup","__uptype":2},{"id":8,"name":"y","__uptype":2}]})")
          .body;
  EXPECT_TRUE(has(failed, R"("code":-1)") && has(failed, R"("errcode":504)") && !has(failed, "upcnt")) << failed;
  EXPECT_TRUE(has(post("/dbapi/t/list", "{}").body, R"("data":[])"));

  const std::string noKey =
      post("/dbapi/tb/batchupdate", R"({"data":[{"id":9,"name":"x","__uptype":2},{"name":"k"}]})").body;
  EXPECT_TRUE(has(noKey, R"("errcode":20000)")) << noKey;
  EXPECT_EQ(jsonText(noKey, "msg"), "更新参数不完整:缺少更新主键对应的值!");
  EXPECT_TRUE(has(post("/dbapi/t/list", "{}").body, R"("data":[])"));

  const std::string ok = post("/dbapi/tb/batchupdate", R"({"data":[{"id":9,"name":"x"},{"id":9,"name":"w"}]})").body;
  EXPECT_TRUE(has(ok, R"("upcnt":2)")) << ok;
  EXPECT_EQ(jsonText(post("/dbapi/t/get", R"({"args":{"id":9}})").body, "name"), "w");
}

TEST_F(DBBase, HostileValuesAreStoredAndReadBackByteForByte) {
  const std::vector<std::string> values = {
      "it's",  "\"quoted\"", "back\\slash", "\\'", std::string("nul\0byte", 8), "'; DROP TABLE t; --",
      "测试ü😀", "%_",          "\r\n\t", "1 or 1=1",
  };
  for (size_t i = 0; i < values.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(has(add(int(i) + 1, values[i]), R"("upcnt":1)"));
    const std::string byId = post("/dbapi/t/get", R"({"args":{"id":)" + std::to_string(i + 1) + "}}").body;
    EXPECT_EQ(jsonText(byId, "name"), values[i]) << byId;
    // Found again as a condition value: the literal is the value itself.
    const std::string byName = post("/dbapi/t/get", R"({"args":{"name":)" + jsonLiteral(values[i]) + "}}").body;
    EXPECT_TRUE(has(byName, R"("id":")" + std::to_string(i + 1) + "\"")) << byName;
  }
  const std::string injected = post("/dbapi/t/list", R"({"args":{"id":"1 or 1=1"}})").body;
  EXPECT_TRUE(has(injected, "id='1 or 1=1'")) << injected;
  EXPECT_FALSE(has(injected, R"("id":"2")")) << injected;
}

// A database name that is not a plain name never reaches a connection:
// the request is refused before anything is dialled.
TEST_F(DBBase, HostileDatabaseNamesAreRefused) {
  for (const std::string name : {"x@tcp(127.0.0.1:1)/quorin_test", "quorin_test?allowAllFiles=true", "a b"}) {
    SCOPED_TRACE(name);
    const auto r = post("/dbapi/t/list", R"({"__dbname":)" + jsonLiteral(name) + "}");
    EXPECT_EQ(jsonText(r.body, "msg"), "非法的数据库名[" + name + "]") << r.body;
  }
  // A plain name passes only when listed, in any letter case.
  for (const std::string name : {"information_schema", "INFORMATION_SCHEMA", "mysql", "quorin_test2"}) {
    EXPECT_EQ(jsonText(post("/dbapi/t/list", R"({"__dbname":)" + jsonLiteral(name) + "}").body, "msg"),
              "不允许的数据库[" + name + "]");
  }
  EXPECT_TRUE(has(post("/dbapi/t/list", R"({"__dbname":"QUORIN_test"})").body, R"("code":0)"));
  EXPECT_EQ(jsonText(post("/dbapi/t/list", R"({"__datasource":"dsother"})").body, "msg"), "不允许的数据源[dsother]");
}

// A reply path of 100,000 steps would build a tree as deep: refused, and
// the process goes on serving.
TEST_F(DBBase, DeepReplyPathsAndNegativeWindowsAreRefused) {
  add(1, "a");
  std::string path = "a";
  for (int i = 1; i < 100000; i++) path += ".a";
  const std::string deep = post("/dbapi/t/list", R"({"__single":")" + path + R"("})").body;
  EXPECT_EQ(jsonText(deep, "msg"), "path has more than 64 steps") << deep.substr(0, 300);
  EXPECT_FALSE(has(deep, "upcnt"));
  for (const std::string window : {R"("page":1,"pagesize":-4)", R"("posi":0,"num":-4)"}) {
    SCOPED_TRACE(window);
    const std::string r = post("/dbapi/t/list", "{" + window + "}").body;
    EXPECT_TRUE(has(r, R"("errcode":20000)")) << r;
    EXPECT_TRUE(has(jsonText(r, "msg"), "不能为负数")) << r;
  }
  EXPECT_EQ(jsonText(post("/dbapi/t/get", R"({"args":{"id":1}})").body, "name"), "a");
}

// The ignore lists hold for every column a statement sets: the record's
// members, the control members "__update" / "__insert", any letter case,
// every write route.
TEST_F(DBBase, ProtectedColumnsAreNeverWritten) {
  add(1, "orig");
  const std::vector<std::pair<std::string, std::string>> writes = {
      {"/dbapi/prot/update", R"({"data":{"id":1,"name":"pwned1"}})"},
      {"/dbapi/prot/update", R"({"data":{"id":1,"__update":{"name":"pwned2"}}})"},
      {"/dbapi/prot/update", R"({"data":{"id":1,"__update":{"NAME":"pwned3"}}})"},
      {"/dbapi/prot/exupdate", R"({"data":{"id":1,"__update":{"Name":"pwned4"}}})"},
      {"/dbapi/prot/batchupdate", R"({"data":[{"id":1,"__update":{"name":"pwned5"}}]})"},
  };
  for (const auto& [path, body] : writes) {
    SCOPED_TRACE(path + " " + body);
    post(path, body);
    EXPECT_EQ(jsonText(post("/dbapi/t/get", R"({"args":{"id":1}})").body, "name"), "orig");
  }
  for (const std::string body : {R"({"data":{"id":2,"name":"x"}})", R"({"data":{"id":3,"__insert":{"name":"x"}}})",
                                 R"({"data":{"id":4,"__insert":{"NAME":"x"}}})"}) {
    SCOPED_TRACE(body);
    const std::string r = post("/dbapi/prot/add", body).body;
    EXPECT_TRUE(has(r, R"("code":0)")) << r;
  }
  const std::string rows = post("/dbapi/t/list", "{}").body;
  EXPECT_TRUE(has(rows, R"("id":"2")") && has(rows, R"("id":"4")")) << rows;
  EXPECT_FALSE(has(rows, R"("name":"x")")) << rows;
}

TEST_F(DBBase, RequestOrderNamesOnlyColumnsWithDirections) {
  add(1, "b");
  add(2, "c");
  add(3, "a");
  auto firstName = [&](const std::string& order) {
    return jsonText(post("/dbapi/t/list", R"({"orderby":)" + jsonLiteral(order) + "}").body, "name");
  };
  EXPECT_EQ(firstName("name"), "a");
  EXPECT_EQ(firstName("name DESC"), "c");
  EXPECT_EQ(firstName("id desc, name asc"), "a");
  for (const char* bad : {"id desc; drop table x", "nosuch desc", "(select 1)", "rand()", "id desc limit 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(firstName(bad), "b");  // the section's order by id
  }
}

TEST_F(DBBase, MoreRowsThanTheLimitFailWithoutRows) {
  const std::string filled = post("/dbapi/fill/exec", R"({"args":{"last":4000}})").body;
  ASSERT_TRUE(has(filled, R"("upcnt":3001)")) << filled;
  const std::string r = post("/dbapi/t/list", "{}").body;
  EXPECT_TRUE(has(r, R"("errcode":504)")) << r.substr(0, 300);
  EXPECT_EQ(jsonText(r, "msg"), "查询数量(3001)超出最大允许打包数量(3000)");
  EXPECT_FALSE(has(r, "\"name\"")) << r.substr(0, 300);
  // A refused page counts nothing either.
  const std::string paged = post("/dbapi/t/list", R"({"page":1,"pagesize":0})").body;
  EXPECT_EQ(jsonText(paged, "msg"), "查询数量(3001)超出最大允许打包数量(3000)");
  EXPECT_FALSE(has(paged, "allcount")) << paged.substr(0, 300);
  EXPECT_FALSE(has(paged, "allpage")) << paged.substr(0, 300);
  // A page past every integer is past the end, never the whole list.
  const std::string far = post("/dbapi/t/list", R"({"page":1e300,"pagesize":10})").body;
  EXPECT_EQ(jsonText(far, "msg"), "<missing msg>") << far.substr(0, 300);
  EXPECT_FALSE(has(far, "r1000")) << far.substr(0, 300);
  // A listed datasource nobody configured is a failure of the database to
  // the client; the configuration's text goes to the log.
  const std::string unknown = post("/dbapi/t/list", R"({"__datasource":"nosuch_ds"})").body;
  EXPECT_EQ(jsonText(unknown, "msg"), "数据库操作失败") << unknown;
}

TEST_F(DBBase, QueuedWritesAnswerAndTracesHideSecrets) {
  const std::string r = post("/dbq/t/add", R"({"data":{"id":5,"name":"q","password":"s3cret-pw"}})").body;
  EXPECT_TRUE(has(r, R"("upcnt":1)")) << r;
  EXPECT_EQ(jsonText(post("/dbapi/t/get", R"({"args":{"id":5}})").body, "name"), "q");
  const std::string trace = httpDo(port, "GET", "/plug/dbq/status?type=2&n=10&searchval=").body;
  EXPECT_TRUE(has(trace, "请求参数") && has(trace, "/dbq/t/add")) << trace;
  EXPECT_FALSE(has(trace, "s3cret-pw")) << trace;
  EXPECT_TRUE(has(httpDo(port, "GET", "/plug/dbq/status?type=99").body, "dbq-writes"));
}

TEST_F(DBBase, TheActionDoRunsAResourceStatementWithItsArgs) {
  add(1, "a");
  const std::string done =
      post("/plug/dbb/do?datasource=tds&exec_resid=setname", R"({"args":{"id":1,"name":"o'k; --"}})").body;
  EXPECT_TRUE(has(done, R"("code":0)") && has(done, R"("upcnt":1)")) << done;
  EXPECT_EQ(jsonText(post("/dbapi/t/get", R"({"args":{"id":1}})").body, "name"), "o'k; --");
  const std::string noSource = post("/plug/dbb/do?exec_resid=setname", "{}").body;
  EXPECT_TRUE(has(noSource, R"("errcode":503)")) << noSource;
  EXPECT_TRUE(has(post("/plug/dbb/do?datasource=tds", "{}").body, "nothing to do..."));
  // Only the plugin's own datasource or a listed one.
  const std::string other = post("/plug/dbb/do?datasource=dsother&exec_resid=setname", R"({"args":{"id":1}})").body;
  EXPECT_TRUE(has(other, R"("errcode":503)")) << other;
  EXPECT_TRUE(has(other, "[dsother]")) << other;
}

}  // namespace
