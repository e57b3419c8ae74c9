#include "hux/plg/plgnet/ws_serv_v2023_plg.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "hux/plg/plgnet/ws_plg_testing.h"

namespace plgnet {
namespace {

using testing::Eventually;
using testing::MakeWsPlug;
using testing::Peer;

std::string Cmd(const std::string& cmd, const std::string& channels) {
  return R"({"__topic":"/cmd","cmd":")" + cmd + R"(","channels":")" + channels + "\"}";
}

std::string Reply(const std::string& cmd, const std::string& channels, int n, const std::string& origin) {
  return corekit::Sprintf(R"({"code":0,"cmd":"%s","channels":"%s","n":%d,"client-addr":"%s"})", cmd, channels, n,
                          origin);
}

std::string Ack(const std::string& topic, int n) {
  return corekit::Sprintf(R"({"code":0,"topic":"%s","n":%d})", topic, n);
}

class WsServV2023Test : public ::testing::Test {
 protected:
  void SetUp() override {
    p = MakeWsPlug<PlgHttpWsServV2023>("net.ws.serv.v2023", "ws", R"({"serviceurl":"/t-wsv2023"})");
  }
  void TearDown() override { p->Close(); }
  std::string URL(const std::string& query = "") const { return testing::WsURL(srv, "/t-wsv2023") + query; }

  testing::SharedRouterServer srv;
  std::shared_ptr<PlgHttpWsServV2023> p;
};

TEST_F(WsServV2023Test, SubscribeCommandsCountTheirItemsAndNameTheOrigin) {
  // A page of another site connects only once the operator opened it.
  EXPECT_TRUE(Peer(URL(), "http://o.example").dial_err);
  ASSERT_FALSE(p->ReloadConf(wrapper::NewSVFromBuf(R"({"http-allow-cross-access":"true"})").first));
  Peer a(URL(), "http://o.example"), bare(URL(), "");
  ASSERT_FALSE(a.dial_err);
  ASSERT_FALSE(bare.dial_err);
  ASSERT_FALSE(a.Send(Cmd("subscribe", "a, ,b")));
  EXPECT_EQ(a.Next(), Reply("subscribe", "a, ,b", 3, "http://o.example"));
  ASSERT_FALSE(a.Send(Cmd("subscribe", "")));
  EXPECT_EQ(a.Next(), Reply("subscribe", "", 0, "http://o.example"));
  ASSERT_FALSE(bare.Send(Cmd("unsubscribe", "a")));
  EXPECT_EQ(bare.Next(), Reply("unsubscribe", "a", 0, ""));
  ASSERT_FALSE(a.Send(Cmd("unsubscribe", "a,b,c")));
  EXPECT_EQ(a.Next(), Reply("unsubscribe", "a,b,c", 2, "http://o.example"));
  EXPECT_EQ(p->PatternSubscribers("a"), 0);
}

TEST_F(WsServV2023Test, PatternsMatchByLevelAndPublicationsAreAcknowledged) {
  Peer deep(URL()), one(URL()), pub(URL());
  ASSERT_FALSE(deep.Send(Cmd("subscribe", "x/#")));
  ASSERT_TRUE(deep.Next());
  ASSERT_FALSE(one.Send(Cmd("subscribe", "x/+")));
  ASSERT_TRUE(one.Next());
  ASSERT_FALSE(pub.Send(R"({"__topic":"x/y/z","v":1})"));
  EXPECT_EQ(pub.Next(), Ack("x/y/z", 1));
  EXPECT_EQ(deep.Next(), "{\r\n  \"__topic\":\"x/y/z\",\r\n  \"v\":1\r\n}");
  // A binary frame with JSON counts as a message.
  ASSERT_FALSE(pub.Send(R"({"__topic":"x/y","v":2})", PrjHttpWs::kBinaryMessage));
  EXPECT_EQ(pub.Next(), Ack("x/y", 2));
  const std::string second = "{\r\n  \"__topic\":\"x/y\",\r\n  \"v\":2\r\n}";
  EXPECT_EQ(deep.Next(), second);
  EXPECT_EQ(one.Next(), second);  // x/y/z is two levels below x

  // Unsubscribed, then subscribed again: deliveries resume.
  ASSERT_FALSE(one.Send(Cmd("unsubscribe", "x/+")));
  ASSERT_TRUE(one.Next());
  ASSERT_FALSE(pub.Send(R"({"__topic":"x/q"})"));
  EXPECT_EQ(pub.Next(), Ack("x/q", 1));
  ASSERT_FALSE(one.Send(Cmd("subscribe", "x/+")));
  ASSERT_TRUE(one.Next());
  ASSERT_FALSE(pub.Send(R"({"__topic":"x/r"})"));
  EXPECT_EQ(pub.Next(), Ack("x/r", 2));
  EXPECT_EQ(one.Next(), "{\r\n  \"__topic\":\"x/r\"\r\n}");
}

TEST_F(WsServV2023Test, EchoIsVerbatimAndAFrameThatIsNotJSONEndsTheConnection) {
  Peer a(URL("?channels=own"));
  const std::string raw = R"({ "b":1,  "__topic" : "__ECHO","a":2 })";
  ASSERT_FALSE(a.Send(raw));
  EXPECT_EQ(a.Next(), raw);
  ASSERT_TRUE(Eventually([&] { return p->PatternSubscribers("own") == 1; }));
  // The server may end the connection before the client's write completes,
  // so the send's own result tells nothing: the end of the connection does.
  (void)a.Send("not json");
  EXPECT_TRUE(a.inbox.Ended());
  EXPECT_TRUE(Eventually([&] { return p->PatternSubscribers("own") == 0; }));
}

TEST_F(WsServV2023Test, PluginsPublishAndReceiveText) {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> got;
  p->SubscribeChannel("in/#", std::string("plug"),
                      [&](const std::any& sender, const std::string& topic, const std::any&, const std::any& data,
                          const std::any& tag, bool&) {
                        EXPECT_FALSE(sender.has_value());
                        EXPECT_FALSE(tag.has_value());
                        std::lock_guard lock(mu);
                        got.emplace_back(topic, std::any_cast<std::string>(data));
                        return false;  // counted as taken all the same
                      });
  Peer a(URL("?channels=out"));
  ASSERT_TRUE(Eventually([&] { return p->PatternSubscribers("out") == 1; }));
  ASSERT_FALSE(a.Send(R"({"__topic":"in/1","k":"v"})"));
  EXPECT_EQ(a.Next(), Ack("in/1", 1));
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "in/1");
    EXPECT_EQ(got[0].second, "{\r\n  \"__topic\":\"in/1\",\r\n  \"k\":\"v\"\r\n}");
  }
  EXPECT_TRUE(p->UnsubscribeChannel("in/#", std::string("plug")));

  ASSERT_FALSE(p->SendKVs("out", corekit::MakeArgs(7)));  // nothing
  ASSERT_FALSE(p->SendKVs("out", corekit::MakeArgs("as it is")));
  ASSERT_FALSE(p->SendKVs("out", corekit::MakeArgs("k", 1)));
  EXPECT_EQ(a.Next(), "as it is");
  EXPECT_EQ(a.Next(), "{\r\n  \"__topic\":\"out\",\r\n  \"k\":1\r\n}");
}

TEST_F(WsServV2023Test, StatusRequests) {
  auto err = std::any_cast<corekit::Error>(p->DoStatusRequestRequest({}));
  EXPECT_EQ(err.Error(), "非法的参数");
  auto st = std::any_cast<wrapper::SuperValue>(p->DoStatusRequestRequest(corekit::MakeArgs(R"({"type":99})")));
  EXPECT_EQ(st.Length(), 1);
  EXPECT_TRUE(st.Exists("now"));
  auto index = std::any_cast<std::string>(p->DoStatusRequestRequest(corekit::MakeArgs(R"({"type":5})")));
  EXPECT_LT(index.find("status?type=99"), index.find("status?type=98&n=100&searchval="));
  EXPECT_LT(index.find("msglist"), index.find("status?type=1&n=100&searchval="));
}

}  // namespace
}  // namespace plgnet
