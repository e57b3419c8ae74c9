#include "hux/plg/plgnet/wsclt_ex_plg.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "corekit/factory/factory.h"
#include "hux/plg/plgnet/ws_plg_testing.h"
#include "platform/httpserver/request.h"
#include "platform/httpserver/response_recorder.h"

namespace plgnet {
namespace {

using PrjHttpWs::testing::RecordingServer;
using testing::Eventually;
using testing::MakeWsPlug;

std::string SubCmd(const std::string& channels, const std::string& attach = R"(,"request-attach":0)") {
  return R"({"__topic":"/cmd","cmd":"subscribe","channels":")" + channels + "\"" + attach + "}";
}

std::string UnsubCmd(const std::string& channels) {
  return R"({"__topic":"/cmd","cmd":"unsubscribe","channels":")" + channels + "\"}";
}

// A local subscriber that keeps what it is handed.
struct Taker {
  utils::SubscribeCallBack Callback() {
    return [this](const std::any& sender, const std::string& channel, const std::any&, const std::any& data,
                  const std::any& tag, bool&) {
      std::lock_guard lock(mu);
      got.push_back({channel, data, sender.has_value(), tag});
      return true;
    };
  }
  size_t Count() {
    std::lock_guard lock(mu);
    return got.size();
  }
  struct Got {
    std::string channel;
    std::any data;
    bool hasSender;
    std::any tag;
  };
  std::mutex mu;
  std::vector<Got> got;
};

class WsCltExPlgTest : public ::testing::Test {
 protected:
  // A bridge connected to the recording server, with the further members.
  std::shared_ptr<ProjWsCltExPlug> Connect(const std::string& members = "") {
    auto p = MakeWsPlug<ProjWsCltExPlug>("net.wsclt.ex", "wsx", R"({"url":")" + server.URL() + "\"" + members + "}");
    EXPECT_TRUE(Eventually([&] { return p->Client() && p->Client()->IsConnected(); }));
    return p;
  }
  std::string Page(IHttpStatus& p) { return testing::StatusPage(p, "").Body; }

  RecordingServer server;
};

TEST_F(WsCltExPlgTest, LocalSubscriptionsReachTheServerOncePerTopic) {
  struct Case {
    const char* members;
    std::string firstSub;  // empty: nothing is sent
  } cases[] = {
      {"", SubCmd("t")},
      {R"(,"request-attach":-1)", SubCmd("t", "")},
      {R"(,"wssubtag":0)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    auto p = Connect(c.members);
    p->SubscribeChannel("t", std::string("a"), [](auto&&...) { return true; });
    p->SubscribeChannel("t", std::string("b"), [](auto&&...) { return true; });
    EXPECT_TRUE(p->UnsubscribeChannel("t", std::string("a")));
    EXPECT_TRUE(p->UnsubscribeChannel("t", std::string("b")));
    // In arrival order: the one subscribe (if any), then the one unsubscribe.
    if (!c.firstSub.empty()) {
      EXPECT_EQ(server.inbox.Next(), c.firstSub);
    }
    EXPECT_EQ(server.inbox.Next(), UnsubCmd("t"));
    testing::Release(*p);
  }
}

TEST_F(WsCltExPlgTest, PublishesAndDeliversTopicMessages) {
  auto p = Connect();
  Taker taker;
  p->SubscribeChannel("in", std::string("k"), taker.Callback());
  ASSERT_EQ(server.inbox.Next(), SubCmd("in"));

  ASSERT_FALSE(p->SendKVs("out", corekit::MakeArgs("k", 1)));
  ASSERT_FALSE(p->DispatchData("out", std::any(), std::any(std::string("plain")), std::any()));
  EXPECT_EQ(server.inbox.Next(), "{\r\n  \"k\":1,\r\n  \"__topic\":\"out\"\r\n}");
  EXPECT_EQ(server.inbox.Next(), R"({"__topic":"out","__msg":"plain"})");

  ASSERT_FALSE(server.Push(R"({"__topic":"in","v":7})"));
  ASSERT_TRUE(Eventually([&] { return taker.Count() == 1; }));
  std::lock_guard lock(taker.mu);
  const Taker::Got& got = taker.got[0];
  EXPECT_EQ(got.channel, "in");
  EXPECT_TRUE(got.hasSender);
  EXPECT_EQ(std::any_cast<corekit::ObjectPtr>(got.tag), corekit::ObjectPtr(p));
  auto* tree = std::any_cast<wrapper::SuperValue>(&got.data);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->AsInt64("v", 0), 7);
  EXPECT_FALSE(tree->Exists("__topic"));
  testing::Release(*p);
}

TEST_F(WsCltExPlgTest, PublishingWithoutAClientIsCountedInTheStatus) {
  auto p = MakeWsPlug<ProjWsCltExPlug>("net.wsclt.ex", "wsx0", "{}");
  ASSERT_FALSE(p->SendKVs("t", corekit::MakeArgs("k", 1)));
  ASSERT_TRUE(Eventually([&] { return Page(*p).find("WS连接尚未进行创建") != std::string::npos; }));
  std::string page = Page(*p);
  EXPECT_NE(page.find(R"(\"pub-err-n\":1)"), std::string::npos);
  EXPECT_NE(page.find(R"(\"connected\":false)"), std::string::npos);
  EXPECT_EQ(p->OnObjectNotify(std::any(), 2, std::any(1)).second.Error(), "非法的JSON配置");
}

TEST_F(WsCltExPlgTest, UrlTakesNamedValuesAndTheActionReconnects) {
  factory::RegisterVar("wsclt_ex_test_path", std::string("raw"));
  std::string url = server.URL();
  url.replace(url.rfind("raw"), 3, "$$wsclt_ex_test_path$$");
  auto p = MakeWsPlug<ProjWsCltExPlug>("net.wsclt.ex", "wsx1", R"({"url":")" + url + "\"}");
  ASSERT_TRUE(Eventually([&] { return p->ConnN() == 1; }));
  EXPECT_EQ(p->Client()->GetWsUrl(), server.URL());

  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/wsx1/do?action=1");
  PlgHttpRec rec(&w, &r);
  p->OnHttpDo(rec);
  EXPECT_EQ(w.Body, R"({"code":0,"msg":"\u8BF7\u6C42\u65AD\u7EBF\u6210\u529F!"})");
  ASSERT_TRUE(Eventually([&] { return p->ConnN() == 2; }));
  EXPECT_NE(p->Client()->LastDisreason().find("HttpDo请求断线!"), std::string::npos);

  testing::Release(*p);
  EXPECT_TRUE(p->Client()->GetTerminated());
  const std::string reason = p->Client()->LastDisreason();
  EXPECT_EQ(reason.substr(reason.size() - std::string("停止服务").size()), "停止服务");
  EXPECT_FALSE(p->Client()->IsConnected());
  factory::RemoveVar("wsclt_ex_test_path");
}

TEST_F(WsCltExPlgTest, SecretsOfTheUrlAreMaskedInLogsAndStatus) {
  PrjHttpWs::testing::LoggerScope logs;
  // A port nobody listens on: the server's, once it is gone.
  std::string url;
  {
    RecordingServer gone;
    url = gone.URL() + "?token=s3cr3t";
  }
  auto p = MakeWsPlug<ProjWsCltExPlug>("net.wsclt.ex", "wsx2", R"({"url":")" + url + "\"}");
  const std::string masked = url.substr(0, url.find("s3cr3t")) + "********";
  EXPECT_TRUE(logs.log->Saw("]连接服务器(" + masked + ")异常:"));
  const std::string page = Page(*p);
  EXPECT_NE(page.find(masked), std::string::npos);
  EXPECT_EQ(page.find("s3cr3t"), std::string::npos);
  testing::Release(*p);
}

}  // namespace
}  // namespace plgnet
