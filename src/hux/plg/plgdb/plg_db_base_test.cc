#include "hux/plg/plgdb/plg_db_base.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "corekit/tasks/test_waits.h"
#include "hux/MyProj/PrjHttpServ/db_res.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/plg/plgdb/register.h"
#include "hux/plg/plgnet/http_plugs_testing.h"

namespace plgdb {
namespace {

using plgnet::testing::SharedRouterServer;

std::shared_ptr<PlgDBBase> MakeDB(const std::string& id, const std::string& conf) {
  Register();
  auto p = std::make_shared<PlgDBBase>();
  p->SetPlugID(id);
  auto [c, err] = wrapper::NewSVFromBuf(conf);
  EXPECT_FALSE(err) << conf;
  EXPECT_FALSE(p->ReloadConf(c));
  return p;
}

void Reconf(PlgDBBase& p, const std::string& conf) {
  auto [c, err] = wrapper::NewSVFromBuf(conf);
  EXPECT_FALSE(err) << conf;
  EXPECT_FALSE(p.OnObjectNotify(std::any(), 2, std::any(c)).second);
}

std::string Member(const std::string& body, const std::string& key) {
  auto [v, err] = wrapper::NewSVFromBuf(body);
  return err ? "<not json: " + body + ">" : v.StringByName(key, "<none>");
}

// A directory of its own for resource files.
struct TempDir {
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("plgdb-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name) << text;
    return (path / name).string();
  }
  std::filesystem::path path;
};

TEST(DBBaseRoutes, ThePrefixRoutesResourcesAndTheReloadRouteWinsItsPath) {
  SharedRouterServer srv;
  auto p = MakeDB("routes1", R"({"api-prefix":"/rt1/"})");
  const auto reload = srv.Get("/rt1/sys/res/reload");
  EXPECT_EQ(Member(reload.body, "code"), "-1") << reload.body;
  EXPECT_EQ(reload.body.find("\"errcode\""), std::string::npos) << reload.body;
  EXPECT_EQ(Member(srv.Get("/rt1/abc").body, "msg"), "请指定资源ID");
  EXPECT_EQ(Member(srv.Get("/rt1/abc/").body, "msg"), "找不到对应的资源[abc]");
  EXPECT_EQ(Member(srv.Get("/rt1/abc/listmore").body, "msg"), "找不到对应的资源[abc]");
  EXPECT_EQ(srv.Get("/rt1/abc/nosuchop").body, R"({"code":0})");
  EXPECT_EQ(Member(srv.Do("POST", "/rt1/abc/update", "application/json", R"({"__resid":""})").body, "msg"),
            "找不到对应的资源[abc]");
  EXPECT_EQ(srv.Do("OPTIONS", "/rt1/abc/del").body, R"({"code":0})");

  Reconf(*p, R"({"api-dbhandler":"/rt1a/","api-prefix":"/rt1b"})");
  EXPECT_EQ(srv.Get("/rt1/abc/").status, 404);
  EXPECT_EQ(srv.Get("/rt1a/abc/").status, 404);
  EXPECT_EQ(Member(srv.Get("/rt1b").body, "msg"), "请指定资源ID");
  EXPECT_EQ(srv.Get("/rt1b/abc/").status, 404);
  EXPECT_EQ(Member(srv.Get("/rt1bsys/res/reload").body, "code"), "-1");
  Reconf(*p, R"({"api-prefix":""})");
  EXPECT_EQ(srv.Get("/rt1b").status, 404);
  p->OnObjectNotify(std::any(), 1, std::any());
}

TEST(DBBaseRoutes, APluginRemovesOnlyTheRoutesItHolds) {
  SharedRouterServer srv;
  auto first = MakeDB("own1", R"({"api-prefix":"/own/"})");
  auto second = MakeDB("own2", R"({"api-prefix":"/own/","db-res-prefix":"b."})");
  second->RegisterDBResItem("x", wrapper::NewSVObject());
  second->OnObjectNotify(std::any(), 1, std::any());
  EXPECT_FALSE(PrjHttpServ::GetDBRes("b.x"));
  EXPECT_EQ(Member(srv.Get("/own/abc/").body, "msg"), "找不到对应的资源[abc]");
  first->OnObjectNotify(std::any(), 1, std::any());
  EXPECT_EQ(srv.Get("/own/abc/").status, 404);
}

TEST(DBBaseRoutes, ExtraRoutesStayThroughAPrefixChangeAndGoAtRelease) {
  SharedRouterServer srv;
  auto p = MakeDB("extra1", R"({"api-prefix":"/ex1/"})");
  p->CheckRegisterApiURIEx("hello", [](const PlgDBRequestPtr& rec) { rec->ResponseText("hi"); });
  p->CheckRegisterDBHandler("rows", "nosuch", "/list", [](const PlgDBRequestPtr&) { return true; });
  EXPECT_EQ(srv.Get("/ex1/hello").body, "hi");
  EXPECT_EQ(Member(srv.Get("/ex1/rows").body, "msg"), "找不到对应的资源[nosuch]");
  Reconf(*p, R"({"api-prefix":"/ex2/"})");
  EXPECT_EQ(srv.Get("/ex1/hello").body, "hi");
  p->UnRegisterAPI("hello");
  EXPECT_EQ(srv.Get("/ex1/hello").status, 404);
  p->OnObjectNotify(std::any(), 1, std::any());
  EXPECT_EQ(srv.Get("/ex1/rows").status, 404);
}

TEST(DBBaseSettings, CrossOriginHeadersFollowTheFlagWords) {
  SharedRouterServer srv;
  auto p = MakeDB("cross1", R"({"api-prefix":"/cr1/","http-allow-cross-access":"是"})");
  EXPECT_TRUE(srv.Get("/cr1/abc/").header.Has("Access-Control-Allow-Origin"));
  Reconf(*p, R"({"http-allow-cross-access":"True"})");
  EXPECT_FALSE(srv.Get("/cr1/abc/").header.Has("Access-Control-Allow-Origin"));
  Reconf(*p, R"({"http-allow-cross-access":"TRUE","dbup_task_key":"","db-res-prefix":""})");
  EXPECT_TRUE(srv.Get("/cr1/abc/").header.Has("Access-Control-Allow-Origin"));
  p->OnObjectNotify(std::any(), 1, std::any());
}

TEST(DBBaseQueue, AWriteTheFullQueueRefusesIsAnsweredAtOnce) {
  SharedRouterServer srv;
  auto p = MakeDB("full1", R"({"api-prefix":"/full1/","dbup_task_key":"plgdb-full-queue"})");
  // The tasks keep the gate until the last of them has passed it.
  auto gate = std::make_shared<tasks::Gate>();
  corekit::Error refused;
  for (int i = 0; i < 1000000 && !refused; i++) {
    refused = utils::DefaultWorkers()->PostTaskFunc(std::string("plgdb-full-queue"), [gate] { gate->Pass(); });
  }
  ASSERT_TRUE(refused);
  const auto r = srv.Do("POST", "/full1/x/add", "application/json", R"({"data":{"id":1}})");
  EXPECT_EQ(Member(r.body, "errcode"), "503") << r.body;
  EXPECT_EQ(Member(r.body, "msg"), refused.Error());
  gate->Open();
  p->OnObjectNotify(std::any(), 1, std::any());
}

// Requests waiting on a busy queue hold threads of the shared handler
// pool: beyond the bound one is refused at once instead of waiting.
TEST(DBBaseQueue, ABusyQueueHoldsFewHandlerThreads) {
  SharedRouterServer srv;
  auto p = MakeDB("busy1", R"({"api-prefix":"/busy1/","dbup_task_key":"plgdb-busy-queue"})");
  auto gate = std::make_shared<tasks::Gate>();
  ASSERT_FALSE(utils::DefaultWorkers()->PostTaskFunc(std::string("plgdb-busy-queue"), [gate] { gate->Pass(); }));
  constexpr int kClients = 40;
  std::atomic<int> refused{0}, answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; i++) {
    clients.emplace_back([&] {
      const auto r = srv.Do("POST", "/busy1/x/add", "application/json", R"({"data":{"id":1}})");
      if (Member(r.body, "msg") == "[plgdb-busy-queue]数据库队列已满") refused++;
      answered++;
    });
  }
  EXPECT_TRUE(tasks::Eventually([&] { return refused == kClients - 32; })) << refused;
  EXPECT_EQ(answered, kClients - 32);
  gate->Open();
  for (auto& t : clients) t.join();
  EXPECT_EQ(refused, kClients - 32);
  p->OnObjectNotify(std::any(), 1, std::any());
}

TEST(DBBaseSettings, TheConnectionCapKeepsAtLeastOneSlot) {
  auto p = MakeDB("cap1", R"({"dbblock-max":0})");
  EXPECT_EQ(db_utils::DBConnBlock()->String().rfind("max:1,", 0), 0u) << db_utils::DBConnBlock()->String();
  Reconf(*p, R"({"dbblock-max":32})");
  EXPECT_EQ(db_utils::DBConnBlock()->String().rfind("max:32,", 0), 0u);
  p->OnObjectNotify(std::any(), 1, std::any());
}

TEST(DBBaseResources, NamesCarryThePluginPrefixAndFilePrefixChangesMoveOnlyFileEntries) {
  TempDir dir;
  const std::string file = dir.Write("res.json", R"({"list":{"fa":{"$sel":{}}},"plugins":{"fb":{}}})");
  auto p = MakeDB("res1", R"({"db-res-file":")" + file + R"(","db-res-prefix":"r1.",
      "dbres":{"m":{"id":"named","conf":{"$sel":{"x":1}}},"plain":{"$sel":{}}}})");
  EXPECT_TRUE(PrjHttpServ::GetDBRes("r1.fa"));
  EXPECT_FALSE(PrjHttpServ::GetDBRes("r1.fb"));
  EXPECT_TRUE(p->GetDBResConf("named").ValueByName("$sel").Exists("x"));
  EXPECT_FALSE(p->GetDBResConf("m"));
  EXPECT_TRUE(p->GetDBResConf("plain"));
  Reconf(*p, R"({"db-res-prefix":"r2.","dbres":{"plain":{}}})");
  EXPECT_FALSE(PrjHttpServ::GetDBRes("r1.fa"));
  EXPECT_TRUE(PrjHttpServ::GetDBRes("r2.fa"));
  EXPECT_TRUE(PrjHttpServ::GetDBRes("r1.plain"));
  EXPECT_TRUE(PrjHttpServ::GetDBRes("r2.plain"));
  p->RegisterDBResItem("none", wrapper::SuperValue());
  EXPECT_FALSE(p->GetDBResConf("none"));
  p->OnObjectNotify(std::any(), 1, std::any());
  EXPECT_FALSE(PrjHttpServ::GetDBRes("r2.fa"));
  EXPECT_FALSE(PrjHttpServ::GetDBRes("r1.plain"));
}

TEST(DBBaseResources, ADownloadReplacesTheFileOnlyOnSuccess) {
  TempDir dir;
  const std::string file = dir.Write("res.json", R"({"old":{}})");
  int status = 500;
  httpserver::testing::TestServer web(httpserver::HandlerOf([&](httpserver::ResponseWriter& w, httpserver::Request&) {
    w.WriteHeader(status);
    w.Write(status == 200 ? R"({"list":[{"id":"new","conf":{"$sel":{}}}]})" : "broken");
  }));
  SharedRouterServer srv;
  auto p = MakeDB("down1", R"({"api-prefix":"/dn1/","db-res-prefix":"d1.","db-res-file":")" + file +
                               R"(","db-res-url":")" + web.URL("/res") + R"("})");
  const auto failed = srv.Get("/dn1/sys/res/reload");
  EXPECT_EQ(Member(failed.body, "msg"), "500 Internal Server Error") << failed.body;
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"old":{}})");
  status = 200;
  EXPECT_EQ(srv.Get("/dn1/sys/res/reload").body, R"({"code":0,"n":1})");
  EXPECT_TRUE(p->GetDBResConf("new"));
  EXPECT_TRUE(p->GetDBResConf("old"));  // entries of the earlier file stay
  p->OnObjectNotify(std::any(), 1, std::any());
}

// Without a resource file nothing is downloaded: the plugin that has a
// file (missing) fetches it, twice, while the one without never asks.
TEST(DBBaseResources, NoFileNoDownload) {
  TempDir dir;
  std::mutex mu;
  std::vector<std::string> asked;
  httpserver::testing::TestServer web(httpserver::HandlerOf([&](httpserver::ResponseWriter& w, httpserver::Request& r) {
    std::lock_guard lock(mu);
    asked.push_back(r.URL.Path);
    w.WriteHeader(404);
  }));
  auto count = [&](const std::string& path) {
    std::lock_guard lock(mu);
    return std::count(asked.begin(), asked.end(), path);
  };
  auto none = MakeDB("nofile1", R"({"db-res-prefix":"n1.","db-res-url":")" + web.URL("/none") + R"("})");
  auto some = MakeDB("nofile2", R"({"db-res-prefix":"n2.","db-res-file":")" + (dir.path / "missing.json").string() +
                                    R"(","db-res-url":")" + web.URL("/some") + R"("})");
  EXPECT_TRUE(tasks::Eventually([&] { return count("/some") == 1; }));
  Reconf(*none, R"({"db-res-prefix":"n3."})");
  Reconf(*some, R"({"db-res-prefix":"n4."})");
  EXPECT_TRUE(tasks::Eventually([&] { return count("/some") == 2; }));
  EXPECT_EQ(count("/none"), 0);
  none->OnObjectNotify(std::any(), 1, std::any());
  some->OnObjectNotify(std::any(), 1, std::any());
}

TEST(DBBaseStatus, PagesByType) {
  auto p = MakeDB("st1", R"({"api-prefix":"/st1/","default-datasource":"dsx"})");
  const auto st = plgnet::testing::StatusPage(*p, "type=99");
  EXPECT_NE(st.Body.find("/st1/"), std::string::npos) << st.Body;
  EXPECT_NE(st.Body.find("dsx"), std::string::npos) << st.Body;
  EXPECT_EQ(plgnet::testing::StatusPage(*p, "type=1").Body.rfind("max:", 0), 0u);
  for (const char* q : {"", "type=98", "type=97"}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(plgnet::testing::StatusPage(*p, q).Body,
              R"(<div><a href="status?type=99">status</a></div><div><a href="status?type=1">dbblock-status</a></div>)"
              R"(<div><a href="status?type=2&n=100&searchval=">warnlist</a></div>)");
  }
  p->OnObjectNotify(std::any(), 1, std::any());
}

}  // namespace
}  // namespace plgdb
