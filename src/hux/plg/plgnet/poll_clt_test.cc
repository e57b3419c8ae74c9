#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "corekit/time_text.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgnet/cmd_poll_clt.h"
#include "hux/plg/plgnet/http_plugs_testing.h"
#include "hux/plg/plgnet/notify_clt.h"

namespace plgnet {
namespace {

using plgbase::testing::Calls;
using utils::Eventually;

// Answers GET <path> with the status and document set for the path (for
// other paths the one set for "*", else 404) and counts the requests of
// each path.
class DocServer {
 public:
  DocServer()
      : srv_(httpserver::HandlerOf([this](httpserver::ResponseWriter& w, httpserver::Request& r) {
          std::lock_guard lock(mu_);
          hits_[r.URL.Path]++;
          auto it = docs_.find(r.URL.Path);
          if (it == docs_.end()) it = docs_.find("*");
          w.WriteHeader(it == docs_.end() ? 404 : it->second.first);
          if (it != docs_.end()) w.Write(it->second.second);
        })) {}
  std::string URL(std::string_view path) const { return srv_.URL(path); }
  void Set(const std::string& path, std::string doc, int status = 200) {
    std::lock_guard lock(mu_);
    docs_[path] = {status, std::move(doc)};
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(mu_);
    return hits_[path];
  }
  size_t Paths() {
    std::lock_guard lock(mu_);
    return hits_.size();
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> docs_;
  std::map<std::string, int> hits_;
  // Last: it stops serving before what its handler uses goes.
  httpserver::testing::TestServer srv_;
};

class PollTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    oldInterval = PlgHttpPollBase::ConfigCheckInterval(corekit::Second);
  }
  void TearDown() override {
    for (auto* p : std::initializer_list<PlgHttpPollBase*>{cmd.get(), notify.get()}) {
      if (p) testing::Release(*p);
    }
    PlgHttpPollBase::ConfigCheckInterval(oldInterval);
    RegistryTest::TearDown();
  }
  // Configured with the check held off (startflag already set): tests call
  // Request themselves.
  std::shared_ptr<PlgCmdHttpClt> Cmd(const std::string& path) {
    cmd = testing::MakePlug<PlgCmdHttpClt>("net.http.cmd.clt", "pcmd");
    cmd->startflag = 2;
    EXPECT_FALSE(cmd->ReloadConf(wrapper::NewSVFromBuf(R"({"url":")" + docs.URL(path) + "\"}").first));
    return cmd;
  }
  // Configuration lines the test plugins noted since the last call.
  int ConfCalls(const std::string& tag) {
    auto lines = Calls().Take();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.rfind(tag + ":conf:", 0) == 0; }));
  }

  corekit::Duration oldInterval = 0;
  utils::testing::ScopedCaptureLogger log;
  DocServer docs;
  std::shared_ptr<PlgCmdHttpClt> cmd;
  std::shared_ptr<PlgHttpCltNotify> notify;
};

TEST_F(PollTest, DefinitionListsOfEachDocumentForm) {
  struct Case {
    const char* doc;
    const char* loaded;
    const char* notLoaded;
  } cases[] = {
      {R"([{"id":"pc1","type":"test.a"}])", "pc1", ""},
      {R"({"list":[{"id":"pc2","type":"test.a"}]})", "pc2", ""},
      {R"({"cmd-list":[{"id":"pc3","type":"test.a"}]})", "pc3", ""},
      {R"({"list":[{"id":"pc4","type":"test.a"}],"cmd-list":[{"id":"pc5","type":"test.a"}]})", "pc4", "pc5"},
  };
  Cmd("/cmd");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    docs.Set("/cmd", c.doc);
    cmd->Request();
    EXPECT_TRUE(plgbase::FindPlug(c.loaded));
    if (*c.notLoaded) {
      EXPECT_FALSE(plgbase::FindPlug(c.notLoaded));
    }
  }
  EXPECT_TRUE(log.logger->Has("pcmd|4|加载成功插件:1"));
}

TEST_F(PollTest, AnUnchangedDocumentLoadsOnceUntilForced) {
  docs.Set("/cmd", R"([{"id":"pc1","type":"test.a","conf":{"k":1}}])");
  Cmd("/cmd");
  cmd->Request();
  cmd->Request();
  EXPECT_EQ(docs.Hits("/cmd"), 2);
  EXPECT_EQ(ConfCalls("test.a"), 1);
  EXPECT_FALSE(testing::Reconf(*cmd, R"({"force-reload":1})"));
  cmd->Request();
  EXPECT_EQ(ConfCalls("test.a"), 1);
  docs.Set("/cmd", R"([{"id":"pc1","type":"test.a","conf":{"k":2}}])");
  cmd->Request();
  EXPECT_EQ(ConfCalls("test.a"), 1);
}

TEST_F(PollTest, FetchAndLoadFailuresAreLogged) {
  struct Case {
    int status;
    const char* doc;
    std::string warning;
    const char* loaded;
  } cases[] = {
      {404, "", "获取命令数据异常:404 Not Found, url:", ""},
      {503, "", "获取命令数据异常:503 Service Unavailable, url:", ""},
      {200, R"({"code":-1,"msg":"refused"})", "获取命令数据异常:refused, url:", ""},
      {200, R"({"x":1})", "缺少命令数据:", ""},
      {200, R"({"list":[]})", "缺少命令数据:", ""},
      {200, R"([{"id":"pcok","type":"test.a"},{"id":"pcbad","type":"test.a","conf":{"fail":"bad conf"}}])",
       "处理命令异常:(503)bad conf", "pcok"},
  };
  Cmd("/cmd");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    docs.Set("/cmd", c.doc, c.status);
    cmd->Request();
    EXPECT_TRUE(log.logger->Has("pcmd|5|" + c.warning)) << c.warning;
    if (*c.loaded) {
      EXPECT_TRUE(plgbase::FindPlug(c.loaded));
    }
  }
}

TEST_F(PollTest, SecretsOfTheDocumentAndTheURLStayHidden) {
  docs.Set("/cmd", R"({"list":[{"id":"pcs","type":"test.a","conf":{"password":"pw-1"}}]})");
  cmd = testing::MakePlug<PlgCmdHttpClt>("net.http.cmd.clt", "pcmd");
  cmd->startflag = 2;
  ASSERT_FALSE(cmd->ReloadConf(wrapper::NewSVFromBuf(R"({"url":")" + docs.URL("/cmd?token=tk-1") + "\"}").first));
  cmd->Request();
  ASSERT_TRUE(plgbase::FindPlug("pcs"));
  EXPECT_NE(testing::StatusPage(*cmd, "type=2").Body.find(R"("password":"********")"), std::string::npos);
  docs.Set("/cmd", "", 503);
  ASSERT_FALSE(testing::Reconf(*cmd, R"({"force-reload":1})"));
  cmd->Request();
  EXPECT_TRUE(log.logger->Has("url:" + docs.URL("/cmd?token=********")));
  for (const auto& l : log.logger->Lines()) EXPECT_EQ(l.find("tk-1"), std::string::npos) << l;
  for (const char* page : {"type=2", "type=99"}) {
    EXPECT_EQ(testing::StatusPage(*cmd, page).Body.find("pw-1"), std::string::npos) << page;
  }
}

TEST_F(PollTest, StatusPagesOfTheCommandClient) {
  Cmd("/cmd");
  EXPECT_EQ(testing::StatusPage(*cmd, "").Body,
            "<div><a href=\"status?type=99\">status</a></div><div><a href=\"status?type=2\">last-get</a></div>");
  EXPECT_EQ(testing::StatusPage(*cmd, "type=1&json=1").Body, "[]");
  auto st = testing::StatusPage(*cmd, "type=99&json=1");
  EXPECT_EQ(st.Body.rfind("<!DOCTYPE html", 0), 0u);
  EXPECT_NE(st.Body.find("request_succ_n"), std::string::npos);
}

TEST_F(PollTest, TheCheckRetriesUntilALoadAndEndsWithRelease) {
  docs.Set("/cmd", "", 503);
  cmd = testing::MakePlug<PlgCmdHttpClt>("net.http.cmd.clt", "pcmd", R"({"url":")" + docs.URL("/cmd") + "\"}");
  ASSERT_TRUE(Eventually([&] { return docs.Hits("/cmd") >= 2; }));
  docs.Set("/cmd", R"([{"id":"pcc","type":"test.a"}])");
  ASSERT_TRUE(Eventually([&] { return plgbase::FindPlug("pcc") != nullptr; }));
  // After a load the check stays quiet until the target changes.
  const int loaded = docs.Hits("/cmd");
  docs.Set("/cmd2", R"([{"id":"pcc2","type":"test.a"}])");
  ASSERT_FALSE(testing::Reconf(*cmd, R"({"url":")" + docs.URL("/cmd2") + "\"}"));
  ASSERT_TRUE(Eventually([&] { return plgbase::FindPlug("pcc2") != nullptr; }));
  EXPECT_EQ(docs.Hits("/cmd"), loaded);

  docs.Set("/cmd2", "", 503);
  ASSERT_FALSE(testing::Reconf(*cmd, R"({"force-reload":1})"));
  testing::Release(*cmd);
  const int atRelease = docs.Hits("/cmd2");
  // A window of one and a half check intervals: at most the request that
  // was in flight comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LE(docs.Hits("/cmd2"), atRelease + 1);
}

TEST_F(PollTest, TheReloadTimerFetchesAndLoadsOnlyChangedDocuments) {
  docs.Set("/cmd", R"([{"id":"pct","type":"test.a","conf":{"v":1}}])");
  cmd = testing::MakePlug<PlgCmdHttpClt>("net.http.cmd.clt", "pcmd",
                                         R"({"reload-interval-secs":1,"url":")" + docs.URL("/cmd") + "\"}");
  ASSERT_TRUE(Eventually([&] { return docs.Hits("/cmd") >= 3; }));
  EXPECT_EQ(ConfCalls("test.a"), 1);
  docs.Set("/cmd", R"([{"id":"pct","type":"test.a","conf":{"v":2}}])");
  ASSERT_TRUE(Eventually([&] { return ConfCalls("test.a") == 1; }));

  // Off, then on again at the same interval.
  ASSERT_FALSE(testing::Reconf(*cmd, R"({"reload-interval-secs":0})"));
  ASSERT_FALSE(testing::Reconf(*cmd, R"({"reload-interval-secs":1})"));
  const int hits = docs.Hits("/cmd");
  EXPECT_TRUE(Eventually([&] { return docs.Hits("/cmd") >= hits + 2; }));
}

TEST_F(PollTest, NotificationCallsUntilASuccessAndAgainForANewTarget) {
  const std::string day = corekit::NowString().substr(0, 4) + corekit::NowString().substr(5, 2);
  docs.Set("/n/" + day, "", 503);
  notify = testing::MakePlug<PlgHttpCltNotify>("net.http.clt.notify", "pnt",
                                               R"({"url":")" + docs.URL("/n/$yyyy$$mm$?token=tk-2") + "\"}");
  ASSERT_TRUE(Eventually([&] { return docs.Hits("/n/" + day) >= 2; }));
  std::string page = testing::StatusPage(*notify, "").Body;
  EXPECT_NE(page.find("接口访问异常:503 Service Unavailable, url:"), std::string::npos);
  EXPECT_TRUE(
      log.logger->Has("pnt|5|请求异常:503 Service Unavailable, url:" + docs.URL("/n/" + day + "?token=********")));

  docs.Set("/n/" + day, R"({"code":0,"msg":"ok"})");
  ASSERT_TRUE(Eventually([&] { return testing::StatusPage(*notify, "").Body.find("ok") != std::string::npos; },
                         std::chrono::seconds(10)));
  page = testing::StatusPage(*notify, "type=99").Body;
  EXPECT_NE(page.find("last-url"), std::string::npos);
  EXPECT_NE(page.find("token=********"), std::string::npos);
  EXPECT_EQ(page.find("tk-2"), std::string::npos);
  for (const auto& l : log.logger->Lines()) EXPECT_EQ(l.find("tk-2"), std::string::npos) << l;

  docs.Set("/n2", R"({"code":0})");
  ASSERT_FALSE(testing::Reconf(*notify, R"({"url":")" + docs.URL("/n2") + "\"}"));
  EXPECT_TRUE(Eventually([&] { return docs.Hits("/n2") == 1; }));
}

TEST_F(PollTest, NotificationTargetsFollowTheClock) {
  docs.Set("*", R"({"code":0})");
  // The second of the minute: each check computes a new target.
  notify =
      testing::MakePlug<PlgHttpCltNotify>("net.http.clt.notify", "pnt", R"({"url":")" + docs.URL("/s/$ss$") + "\"}");
  EXPECT_TRUE(Eventually([&] { return docs.Paths() >= 3; }));
}

TEST_F(PollTest, NotificationWithoutURLShowsTheFailure) {
  notify = testing::MakePlug<PlgHttpCltNotify>("net.http.clt.notify", "pnt", R"({"force-reload":0})");
  ASSERT_TRUE(
      Eventually([&] { return testing::StatusPage(*notify, "").Body.find("接口访问异常:") != std::string::npos; },
                 std::chrono::seconds(10)));
  EXPECT_TRUE(Eventually([&] { return log.logger->Has("pnt|5|请求异常:"); }));
}

}  // namespace
}  // namespace plgnet
