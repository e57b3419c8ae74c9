#include "hux/plg/plgnet/wsclt_test_plg.h"

#include <gtest/gtest.h>

#include "corekit/format.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgnet/plug_settings.h"
#include "hux/plg/plgnet/ws_plg_testing.h"
#include "platform/httpserver/request.h"
#include "platform/httpserver/response_recorder.h"

namespace plgnet {
namespace {

using PrjHttpWs::testing::ServiceServer;
using testing::Eventually;
using testing::MakeWsPlug;

class WsCltTestPlgTest : public ::testing::Test {
 protected:
  corekit::Error Conf(ProjWsCltTestPlug& p, const std::string& conf) { return testing::Reconf(p, conf); }
  std::string Page(ProjWsCltTestPlug& p) { return testing::StatusPage(p, "").Body; }

  ServiceServer server;
};

TEST_F(WsCltTestPlgTest, ClientsRunForTheDurationAndTestsAccumulate) {
  auto p = MakeWsPlug<ProjWsCltTestPlug>("net.wsclt.test", "wst1", R"({"url":")" + server.URL() + "\"}");
  const std::string test = R"({"do":{"client-n":2,"secs":1,"sleepms":10,"topic-n":3,"data-n":8}})";
  ASSERT_FALSE(Conf(*p, test));
  EXPECT_EQ(p->StartN(), 2);
  ASSERT_TRUE(Eventually([&] { return p->OnlineN() == 2; }));
  // Both reach the server.
  ASSERT_TRUE(Eventually([&] { return server.svc->Online() == 2; }));
  ASSERT_TRUE(Eventually([&] { return p->StopN() == 2 && p->OnlineN() == 0; }));
  EXPECT_TRUE(Eventually([&] { return server.svc->Online() == 0; }));

  ASSERT_FALSE(Conf(*p, test));
  EXPECT_EQ(p->StartN(), 4);
  ASSERT_TRUE(Eventually([&] { return p->StopN() == 4 && p->OnlineN() == 0; }));
  const std::string page = Page(*p);
  for (const char* want : {R"(\"start-n\":4)", R"(\"stop-n\":4)", R"(\"online-n\":0)", R"(\"dura\":\"1s\")"}) {
    EXPECT_NE(page.find(want), std::string::npos) << want;
  }
}

TEST_F(WsCltTestPlgTest, AMisspeltMemberOfTheTestIsNamedAtLoad) {
  auto p = MakeWsPlug<ProjWsCltTestPlug>("net.wsclt.test", "wst3", "{}");
  plgbase::testing::LogCapture log;
  DeclarePlugSettings();
  const char* text = R"({"do":{"clinet-n":2,"secs":1}})";
  auto [conf, err] = wrapper::NewSVFromBuf(text);
  ASSERT_FALSE(err);
  plgbase::ConfigureWatched("wst3", "net.wsclt.test", p.get(), conf, [&] { return Conf(*p, text); });
  std::vector<std::string> named;
  for (const std::string& l : log.Lines()) {
    if (l.find("未知的配置项") != std::string::npos) named.push_back(l);
  }
  EXPECT_EQ(named, std::vector<std::string>{"STATE:5:[wst3]未知的配置项:do.clinet-n, net.wsclt.test类型的插件不读取它"});
}

TEST_F(WsCltTestPlgTest, RefusesTestsWithoutUrlOrPastItsBounds) {
  auto p = MakeWsPlug<ProjWsCltTestPlug>("net.wsclt.test", "wst2", "{}");
  struct Case {
    std::string params;
    std::string err;
  } cases[] = {
      {R"("client-n":0)", "缺少url"},
      {R"("client-n":1001)", "client-n超出范围:1001(0-1000)"},
      {R"("client-n":1,"topic-n":0)", "topic-n超出范围:0(1-10000)"},
      {R"("client-n":1,"data-n":-1)", "data-n超出范围:-1(0-65536)"},
      {R"("client-n":1,"secs":0)", "secs超出范围:0(1-86400)"},
      {R"("client-n":1,"sleepms":5)", "sleepms超出范围:5(10-3600000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const std::string url = c.err == "缺少url" ? "" : corekit::Sprintf(R"("url":"%s",)", server.URL());
    EXPECT_EQ(Conf(*p, corekit::Sprintf(R"({"do":{%s%s}})", url, c.params)).Error(), c.err);
  }
  EXPECT_EQ(p->StartN(), 0);
  // Live clients count against the bound.
  const std::string one = corekit::Sprintf(R"({"do":{"url":"%s","client-n":1,"secs":1}})", server.URL());
  ASSERT_FALSE(Conf(*p, one));
  EXPECT_EQ(Conf(*p, corekit::Sprintf(R"({"do":{"url":"%s","client-n":1000}})", server.URL())).Error(),
            "测试客户端过多:1001(最多1000)");
  EXPECT_EQ(p->StartN(), 1);
  // No clients at all still succeeds and shows the default duration.
  ASSERT_FALSE(Conf(*p, corekit::Sprintf(R"({"do":{"url":"%s","client-n":0}})", server.URL())));
  EXPECT_NE(Page(*p).find(R"(\"dura\":\"1m0s\")"), std::string::npos);
  EXPECT_EQ(p->StartN(), 1);
}

TEST_F(WsCltTestPlgTest, HttpActionStartsATestWithTheRequestParameters) {
  auto p = MakeWsPlug<ProjWsCltTestPlug>("net.wsclt.test", "wst3", "{}");
  auto act = [&](const std::string& query) {
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("GET", "/plug/wst3/do?" + query);
    PlgHttpRec rec(&w, &r);
    p->OnHttpDo(rec);
    return w.Body;
  };
  EXPECT_NE(act("").find("action-1"), std::string::npos);
  std::string reply = act("action=1&client-n=1&secs=1&sleepms=10&url=" + server.URL());
  EXPECT_NE(reply.find(R"("code":0)"), std::string::npos) << reply;
  EXPECT_EQ(p->StartN(), 1);
  ASSERT_TRUE(Eventually([&] { return p->StopN() == 1; }));
  // A refused start says so.
  reply = act("action=1&client-n=1");
  EXPECT_NE(reply.find(R"("code":-1)"), std::string::npos) << reply;
}

}  // namespace
}  // namespace plgnet
