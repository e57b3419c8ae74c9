#include "vek-plugs/dbs/dbs_plg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hux/goutils/httpmux/serve_mux.h"
#include "platform/httpserver/response_recorder.h"
#include "vek-plugs/dbs/dbs_testing.h"

namespace dbs {
namespace {

using Plg = testing::DbsFixture;

TEST_F(Plg, ListMembersAreRoutesAndAReloadDropsOnlyWhatItOmits) {
  Configure(R"({"/a":{"handle":"queryval","sql":"select 'A'"},
                "b":{"uri":"/bee","handle":"queryval","sql":"select 'B'"},
                "/none":{}})");
  EXPECT_EQ(Post("/a", "").body, "A");
  EXPECT_EQ(Post("/bee", "").body, "B");
  EXPECT_EQ(Post("/none", "").Member("msg"), "处理器不存在");
  EXPECT_EQ(Post("/a", "", "OPTIONS").body, "succ");
  Configure(R"({"b":{"uri":"/bee","handle":"queryval","sql":"select 'B'"}})");
  EXPECT_EQ(Post("/a", "").status, 404);
  EXPECT_EQ(Post("/bee", "").body, "B");
}

TEST_F(Plg, PrefixChangeMovesEveryUri) {
  Configure(R"({"/a":{"handle":"queryval","sql":"select 'A'"}})");
  const std::string old = prefix;
  prefix += "_2";
  Configure(R"({"/a":{"handle":"queryval","sql":"select 'A'"}})");
  EXPECT_EQ(Post("/a", "").body, "A");
  EXPECT_EQ(srv.Do("POST", old + "/a").status, 404);
}

TEST_F(Plg, ChangedHandleIsRebuiltAndHandleWinsOverType) {
  Configure(R"({"/x":{"handle":"queryval","type":"exec","sql":"select 'V'"}})");
  EXPECT_EQ(Post("/x", "").body, "V");
  Configure(R"J({"/x":{"handle":"exec","sql":"insert into $T$ (id) values (1)"}})J");
  EXPECT_EQ(Post("/x", "").Member("upcnt"), "1");
  Configure(R"({"/x":{"type":"exec","sql":"update $T$ set n=5"}})");
  EXPECT_EQ(Post("/x", "").Member("cnt"), "1");
  Configure(R"({"/x":{"handle":"nosuch"}})");
  EXPECT_EQ(Post("/x", "").Member("msg"), "处理器不存在");
}

TEST_F(Plg, CloseRemovesItsOwnRoutesOnly) {
  // Another owner's path under the same prefix stays.
  const std::string other = prefix + "/other";
  httpmux::Handle(other, httpserver::HandlerOf([](httpserver::ResponseWriter& w, httpserver::Request&) {
    w.Write("other");
  }));
  Configure(R"({"/a":{"handle":"queryval","sql":"select 'A'"},"/other":{"handle":"queryval","sql":"select 'O'"}})");
  EXPECT_EQ(Post("/other", "").body, "other");
  plug->Close();
  EXPECT_EQ(Post("/a", "").status, 404);
  EXPECT_EQ(Post("/other", "").body, "other");
  httpmux::UnHandle(other);
}

// The page of a status request with the query given.
std::string Status(DbsPlg& plug, const std::string& query) {
  httpserver::ResponseRecorder w;
  httpserver::Request r;
  r.URL.RawQuery = query;
  plgnet::PlgHttpRec rec(&w, &r);
  plug.OnHttpStatus(rec);
  return w.Body;
}

TEST_F(Plg, StatusPagesAndTheSqlFileReload) {
  const auto dir = std::filesystem::temp_directory_path() / table;
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "v.sql") << "select 'one'";
  Configure(R"({"/w":{"handle":"web.query","default-columns":0}})",
            R"("sqlloader-conf":{"home":")" + dir.string() + R"(/"},)");
  auto val = [&] { return Post("/w", R"({"sql":{"file":"v.sql"}})").Member("list.0.one"); };
  EXPECT_EQ(val(), "one");
  std::ofstream(dir / "v.sql") << "select 'one', 'two'";
  EXPECT_EQ(Post("/w", R"({"sql":{"file":"v.sql"}})").Member("list.0.two"), "<none>");
  EXPECT_EQ(Status(*plug, "type=95"), R"({"code":0})");
  EXPECT_EQ(Post("/w", R"({"sql":{"file":"v.sql"}})").Member("list.0.two"), "two");
  EXPECT_NE(Status(*plug, "type=99&json=1").find(R"("handle-cnt":1)"), std::string::npos) << Status(*plug, "type=99&json=1");
  EXPECT_EQ(Status(*plug, "type=96&lvl=2"), "showmsg lvl >=2");
  EXPECT_NE(Status(*plug, "").find("status?type=95"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A server's own text names accounts and databases: it goes to the log,
// and every handler answers the generic text.
TEST_F(Plg, ServerTextsStayInTheLog) {
  Exec("insert into $T$ (id,name) values (1,'a')");
  Configure(R"J({"/qv":{"handle":"queryval","sql":"select nosuch"},"/dss":{"handle":"dss.update"},
      "/fdt":{"handle":"fdt.update"},"/q":{"handle":"query","sql":"select nosuch"},
      "/ex":{"handle":"exec","sql":"update nosuch set x=1"}})J");
  struct Case {
    std::string uri, body, reply;
  };
  for (const Case& c : {
           Case{"/qv", "{}", "数据库操作失败"},
           Case{"/dss", R"({"list":[{"sql":"select nosuch"}]})", R"({"code":-1,"msg":"数据库操作失败"})"},
           Case{"/fdt", T(R"({"list":[{"id":"a","uptable":"$T$","keyfields":"id","delta":[{"RowState":"Inserted","Current":{"id":1}}]}]})"),
                R"({"code":-1,"msg":"更新[a]出现异常:数据库操作失败"})"},
           Case{"/q", "{}", R"({"code":-1,"msg":"数据库操作失败"})"},
           Case{"/ex", "{}", R"({"code":-1,"msg":"数据库操作失败"})"},
       }) {
    SCOPED_TRACE(c.uri);
    auto r = Post(c.uri, c.body);
    const std::string text = r.json.Length() > 0 ? r.json.AsJSONBytesEx(false, false) : r.body;
    EXPECT_EQ(r.json.Length() > 0 ? wrapper::NewSVFromBuf(c.reply).first.AsJSONBytesEx(false, false) : c.reply, text);
  }
}

// A request names only the handler's own datasource, the plugin's default
// or one the plugin lists, through every handler that takes a name.
TEST_F(Plg, RequestsNameOnlyTheListedDatasources) {
  for (const std::string ds : {"_h", "_listed", "_other"}) PrjDBUtils::ConfigDatasourceAll(table + ds, dsn, "mysql", "", "", "");
  Exec("insert into $T$ (id,name) values (1,'a')");
  Configure(R"J({"/wq":{"handle":"web.query"},"/wqh":{"handle":"web.query","datasource":"$T$_h"},
      "/fq":{"handle":"fdt.query"},"/dss":{"handle":"dss.update"},"/fdt":{"handle":"fdt.update"}})J",
            T(R"("request-datasources":"$T$_listed",)"));
  struct Case {
    std::string uri, body;
  };
  const std::string noop = R"("list":[{"uptable":"$T$","keyfields":"id","delta":[]}])";
  for (const Case& c : {Case{"/wq", R"({"sql":"select 1 as one",%s})"}, Case{"/wqh", R"({"sql":"select 1 as one",%s})"},
                        Case{"/fq", R"({"sql":"select 1 as one",%s})"}, Case{"/dss?%s", R"({"list":{}})"},
                        Case{"/fdt", "{" + noop + ",%s}"}}) {
    struct Ask {
      std::string name;
      bool pass;
    };
    for (const Ask& a : {Ask{"", true}, Ask{"$T$", true}, Ask{"$T$_listed", true}, Ask{"$T$_other", false},
                         Ask{"$T$_LISTED", false}, Ask{"$T$_h", c.uri == "/wqh"}}) {
      const std::string name = T(a.name);
      SCOPED_TRACE(c.uri + " " + name);
      const bool inQuery = c.uri.find("%s") != std::string::npos;
      const std::string param = inQuery ? "datasource=" + name : R"("datasource":")" + name + "\"";
      std::string uri = c.uri, body = c.body;
      auto fill = [&](std::string& text) { text.replace(text.find("%s"), 2, param); };
      fill(inQuery ? uri : body);
      auto r = Post(uri, body);
      if (a.pass) {
        EXPECT_NE(r.Member("code"), "-1") << r.body;
      } else {
        EXPECT_EQ(r.Member("msg"), "不允许的数据源[" + name + "]") << r.body;
      }
    }
  }
  for (const std::string ds : {"_h", "_listed", "_other"}) PrjDBUtils::RemoveDatasource(table + ds);
}

}  // namespace
}  // namespace dbs
