#include "hux/plg/plgnet/ws_serv_plg.h"

#include <gtest/gtest.h>

#include <regex>

#include "hux/plg/plgnet/ws_plg_testing.h"

namespace plgnet {
namespace {

using testing::MakeWsPlug;
using testing::Peer;

class WsServPlgTest : public ::testing::Test {
 protected:
  std::string URL(std::string_view path) const { return testing::WsURL(srv, path); }
  testing::SharedRouterServer srv;
};

TEST_F(WsServPlgTest, PathIsSetOnlyByANonEmptyWsurlAndMoves) {
  auto p = MakeWsPlug<PlgHttpWsServ>("net.ws.serv", "wss1", "{}");
  EXPECT_EQ(p->WsURL(), "");
  ASSERT_FALSE(testing::Reconf(*p, R"({"wsurl":"/t-wsserv-a"})"));
  for (const char* conf : {"{}", R"({"wsurl":""})"}) {
    SCOPED_TRACE(conf);
    ASSERT_FALSE(testing::Reconf(*p, conf));
    EXPECT_EQ(p->WsURL(), "/t-wsserv-a");
  }
  Peer a(URL("/t-wsserv-a"));
  EXPECT_FALSE(a.dial_err);
  ASSERT_FALSE(testing::Reconf(*p, R"({"wsurl":"/t-wsserv-b"})"));
  Peer old(URL("/t-wsserv-a")), moved(URL("/t-wsserv-b"));
  EXPECT_TRUE(old.dial_err);
  EXPECT_FALSE(moved.dial_err);
  // A tool sends no Origin and is served, as by the v2023 type.
  Peer bare(URL("/t-wsserv-b"), "");
  EXPECT_FALSE(bare.dial_err);
  EXPECT_EQ(p->OnObjectNotify(std::any(), 2, std::any(std::string("{}"))).second.Error(), "非法的JSON配置");
  testing::Release(*p);
}

TEST_F(WsServPlgTest, RelaysBetweenClientsAndCountsInItsStatus) {
  auto p = MakeWsPlug<PlgHttpWsServ>("net.ws.serv", "wss2", R"({"wsurl":"/t-wsserv-relay"})");
  Peer a(URL("/t-wsserv-relay")), b(URL("/t-wsserv-relay")), c(URL("/t-wsserv-relay"));
  for (Peer* peer : {&a, &b}) {
    ASSERT_FALSE(peer->Send(R"({"__topic":"/cmd","cmd":"subscribe","channels":"t"})"));
    ASSERT_TRUE(peer->Next());
  }
  ASSERT_FALSE(c.Send(R"({"__topic":"t","v":1})"));
  const std::string relayed = "{\r\n  \"__topic\":\"t\",\r\n  \"v\":1\r\n}";
  EXPECT_EQ(a.Next(), relayed);
  EXPECT_EQ(b.Next(), relayed);
  // c did not subscribe: its next message is the echo it asks for.
  ASSERT_FALSE(c.Send(R"({"__topic":"__ECHO","e":2})"));
  auto echo = c.Next();
  ASSERT_TRUE(echo);
  EXPECT_NE(echo->find("\"e\":2"), std::string::npos) << *echo;

  std::string page = testing::StatusPage(*p, "").Body;
  for (const char* want : {"online", "ws-url", "/t-wsserv-relay", "send-info", "recv-info", "ws-ex-status",
                           R"(\"online\":3)"}) {
    EXPECT_NE(page.find(want), std::string::npos) << want;
  }
  // Frames in: two commands, a publication and the echo request; the rate
  // before them is whatever the monitors' last tick saw.
  EXPECT_TRUE(std::regex_search(page, std::regex(R"(io:\d+\(s\) 4)"))) << page;
  testing::Release(*p);
}

TEST_F(WsServPlgTest, ReleaseFreesThePathForAnotherPlugin) {
  auto first = MakeWsPlug<PlgHttpWsServ>("net.ws.serv", "wss3", R"({"wsurl":"/t-wsserv-rel"})");
  testing::Release(*first);
  Peer gone(URL("/t-wsserv-rel"));
  EXPECT_TRUE(gone.dial_err);
  auto second = MakeWsPlug<PlgHttpWsServ>("net.ws.serv", "wss4", R"({"wsurl":"/t-wsserv-rel"})");
  Peer back(URL("/t-wsserv-rel"));
  EXPECT_FALSE(back.dial_err);
  testing::Release(*second);
}

}  // namespace
}  // namespace plgnet
