/*
 * Drives the plugin over WebSocket connections made by Peer, against a router owned by the
 * fixture. Take registers a plugin-side subscriber that records each delivery in seen, and Taken
 * returns a copy for the checks. As frames are handled on other threads, the tests wait with
 * Eventually or for the peer's next message before they look at shared state. They cover path
 * configuration, topic dispatch, channel commands, connection end, refusal, and a full worker
 * queue.
 */
#include "hux/plg/plgnet/ws_service_plg.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "hux/goutils/utils/default_workers.h"
#include "hux/plg/plgnet/ws_plg_testing.h"

namespace plgnet {
namespace {

using PrjHttpWs::testing::LoggerScope;
using testing::Eventually;
using testing::MakeWsPlug;
using testing::Peer;

// The indented JSON the plugin writes, from its lines.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  // Puts "\r\n" between lines but not after the last: "{" and "}" give "{\r\n}".
  for (auto l : lines) out += (out.empty() ? "" : "\r\n") + std::string(l);
  return out;
}

// What a subscribed plugin is handed.
struct Seen {
  WsServiceConnPtr conn;
  std::string channel;
  std::any data;
  int64_t channelsThen = 0;  // of the sender, at delivery
};

class WsServicePlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = MakeWsPlug<PlgHttpWsService>("net.ws.service", "wsv", R"({"serviceurl":"/t-wsservice"})");
  }
  // Closes the plugin while mu and seen still exist: the callbacks from Take use them, and as
  // later members they are destroyed before p.
  void TearDown() override { p->Close(); }
  std::string URL(std::string_view query = "") const {
    return testing::WsURL(srv, "/t-wsservice") + std::string(query);
  }
  // Subscribes the plugin-side taker to a channel.
  void Take(const std::string& channel) {
    p->SubscribeChannel(channel, std::string("taker"),
                        [this](const std::any& sender, const std::string& ch, const std::any&, const std::any& data,
                               const std::any&, bool&) {
                          // Sends made by a plugin have no sender, so an empty one becomes a null
                          // conn, and channelsThen is then -1.
                          auto c = std::dynamic_pointer_cast<WsServiceConn>(
                              sender.has_value() ? std::any_cast<corekit::ObjectPtr>(sender) : nullptr);
                          std::lock_guard lock(mu);
                          seen.push_back({c, ch, data, c ? c->channelMap.Count() : -1});
                          return true;
                        });
  }
  std::vector<Seen> Taken() {
    // Callbacks may be appending on a worker thread, so the list is copied under the lock.
    std::lock_guard lock(mu);
    return seen;
  }

  testing::SharedRouterServer srv;
  std::shared_ptr<PlgHttpWsService> p;
  std::mutex mu;
  std::vector<Seen> seen;
};

TEST_F(WsServicePlgTest, ServiceurlWinsAndAnEmptyOneRemovesTheService) {
  LoggerScope logs;
  // Both keys are given: "/t-wss-a" is mounted first and then replaced by "/t-wss-b", so only the
  // second dial succeeds.
  auto q = MakeWsPlug<PlgHttpWsService>("net.ws.service", "wsv2", R"({"wsurl":"/t-wss-a","serviceurl":"/t-wss-b"})");
  EXPECT_EQ(q->ServiceURL(), "/t-wss-b");
  Peer a(testing::WsURL(srv, "/t-wss-a")), b(testing::WsURL(srv, "/t-wss-b"));
  EXPECT_TRUE(a.dial_err);
  EXPECT_FALSE(b.dial_err);
  // Any handshake is taken, with or without an Origin.
  Peer bare(testing::WsURL(srv, "/t-wss-b"), "");
  EXPECT_FALSE(bare.dial_err);
  // ReloadConf reports no error even when it removes the service; the warning in the log is the
  // visible sign.
  ASSERT_FALSE(q->ReloadConf(wrapper::NewSVFromBuf(R"({"serviceurl":""})").first));
  EXPECT_TRUE(logs.log->Saw("没有启动Ws服务, 没有配置serviceurl参数"));
  Peer gone(testing::WsURL(srv, "/t-wss-b"));
  EXPECT_TRUE(gone.dial_err);
  q->Close();
}

TEST_F(WsServicePlgTest, FramesAreDispatchedByTopicAndBadOnesDropped) {
  LoggerScope logs;
  Take("unkown");
  Take("t");
  Peer a(URL());
  ASSERT_FALSE(a.dial_err);
  // The binary frame and the junk text below are dropped, yet the same connection goes on to
  // deliver the later frames.
  ASSERT_FALSE(a.Send("\x01\x02", PrjHttpWs::kBinaryMessage));
  EXPECT_TRUE(logs.log->Saw("收到非法的Websocket数据, msgtype:2, from:"));
  // 200 characters exceed the 127 shown, so the log holds 127 of them followed by "...".
  const std::string junk(200, 'x');
  ASSERT_FALSE(a.Send(junk));
  EXPECT_TRUE(logs.log->Saw("收到非法的Websocket数据:" + std::string(127, 'x') + "..., from:"));
  ASSERT_FALSE(a.Send(R"({"a":1})"));
  ASSERT_FALSE(a.Send(R"({"__topic":"t","b":2})"));
  // Two deliveries from four frames: the dropped ones reach no subscriber. Frames of one
  // connection are handled in order, so the frame without a topic is at index 0 and "t" at index
  // 1.
  ASSERT_TRUE(Eventually([&] { return Taken().size() == 2; }));
  auto got = Taken();
  EXPECT_EQ(got[0].channel, "unkown");
  EXPECT_EQ(std::any_cast<wrapper::SuperValue>(got[0].data).AsInt64("a", 0), 1);
  EXPECT_EQ(got[1].channel, "t");
  ASSERT_TRUE(got[1].conn);
  EXPECT_EQ(got[1].conn->GetSessionID().size(), 24u);

  // The sender's record answers: its session channel reaches it.
  ASSERT_FALSE(p->SendKVs(got[1].conn->GetSessionID(), corekit::MakeArgs("k", 1)));
  // The session id is itself a channel, so sending to it reaches this one client, with "__topic"
  // written first.
  EXPECT_EQ(a.Next(), Lines({"{", R"(  "__topic":")" + got[1].conn->GetSessionID() + "\",", R"(  "k":1)", "}"}));
  ASSERT_FALSE(a.Send(R"({"__topic":"__ECHO","e":1})"));
  // The echo comes back although the client has not subscribed to "__ECHO", as it is answered
  // without the hub.
  EXPECT_EQ(a.Next(), Lines({"{", R"(  "__topic":"__ECHO",)", R"(  "e":1)", "}"}));
}

TEST_F(WsServicePlgTest, SubscribeCommandsAndPluginSendsReachClients) {
  Peer a(URL()), b(URL());
  // "\t" is a JSON escape here, so the list holds a tab before u. Trimming and skipping the empty
  // item leave t and u, hence n is 2, while the reply repeats the text unchanged.
  ASSERT_FALSE(a.Send(R"({"__topic":"/cmd","cmd":"subscribe","channels":" t ,,\tu","request-attach":1})"));
  auto reply = a.Next();
  ASSERT_TRUE(reply);
  // Only the start of the reply is compared, as the client address further on contains a changing
  // port.
  EXPECT_NE(reply->find(Lines({"{", R"(  "code":0,)", R"(  "channels":" t ,,\tu",)", R"(  "n":2,)"})),
            std::string::npos)
      << *reply;
  EXPECT_NE(reply->find(R"("client-addr":"127.0.0.1:)"), std::string::npos) << *reply;
  ASSERT_FALSE(a.Send(R"({"__topic":"/cmd","cmd":"subscribe","channels":"t"})"));
  // The connection already holds t, so nothing changes and n is 0.
  EXPECT_NE(a.Next()->find(R"("n":0)"), std::string::npos);

  // One text value sends nothing; keys and values make an object.
  ASSERT_FALSE(p->SendKVs("t", corekit::MakeArgs("just text")));
  ASSERT_FALSE(p->SendKVs("t", corekit::MakeArgs("k", 1)));
  // Next returns the object straight away, which also shows that the text value before it produced
  // no frame.
  EXPECT_EQ(a.Next(), Lines({"{", R"(  "__topic":"t",)", R"(  "k":1)", "}"}));
  // b's frame on t reaches a.
  ASSERT_FALSE(b.Send(R"({"__topic":"t","from":"b"})"));
  EXPECT_EQ(a.Next(), Lines({"{", R"(  "__topic":"t",)", R"(  "from":"b")", "}"}));

  ASSERT_FALSE(a.Send(R"({"__topic":"/cmd","cmd":"unsubscribe","channels":"u,v"})"));
  // u was held and v was not, so n is 1; the subscription to t stays.
  EXPECT_EQ(a.Next(), Lines({"{", R"(  "code":0,)", R"(  "channels":"u,v",)", R"(  "n":1)", "}"}));
  const std::string page = testing::StatusPage(*p, "").Body;
  // The quotes are matched with backslashes because the status object appears in the page as an
  // escaped string. Both a and b are still connected, hence 2.
  for (const char* want : {R"(\"online-cnt\":2)", R"(\"service-url\":\"/t-wsservice\")", "workers", "recv-info"}) {
    EXPECT_NE(page.find(want), std::string::npos) << want;
  }
}

TEST_F(WsServicePlgTest, ConnectNoticeComesFirstAndAnEndedConnectionLeavesNoSubscription) {
  Take("/onconnected");
  {
    Peer a(URL("?channels=a,b"));
    // Waits for the last of the requested channels: the notice, the online count and channel a all
    // come before it, so the checks below need no waiting.
    ASSERT_TRUE(Eventually([&] { return p->ChannelSubscribers("b") == 1; }));
    EXPECT_EQ(p->Online(), 1);
    auto got = Taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(got[0].data), "onconnect");
    // The handshake asked for a and b, but the notice is dispatched before they are added.
    EXPECT_EQ(got[0].channelsThen, 0);
    EXPECT_EQ(p->ChannelSubscribers(got[0].conn->GetSessionID()), 1);
  }
  ASSERT_TRUE(Eventually([&] { return p->Online() == 0; }));
  // seen still holds the record, so it can be examined after its connection has ended.
  auto conn = Taken()[0].conn;
  // The subscriptions go after the online count has dropped.
  const auto subscribers = [&] {
    int64_t n = 0;
    for (const std::string& ch : {std::string("a"), std::string("b"), conn->GetSessionID()}) n += p->ChannelSubscribers(ch);
    return n;
  };
  EXPECT_TRUE(Eventually([&] { return subscribers() == 0; })) << subscribers();
  EXPECT_FALSE(conn->Request());
}

TEST_F(WsServicePlgTest, RefusalIsSentBeforeTheClose) {
  Take("/onconnected");
  Peer a(URL());
  ASSERT_TRUE(Eventually([&] { return Taken().size() == 1; }));
  Taken()[0].conn->RequestDis();
  // The refusal and the close are queued in the same executor group, so the client reads the
  // message before the end.
  EXPECT_EQ(a.Next(), Lines({"{", R"(  "code":-1,)", R"(  "msg":"token is invalid!")", "}"}));
  EXPECT_TRUE(a.inbox.Ended());
  EXPECT_TRUE(Eventually([&] { return p->Online() == 0; }));
}

TEST_F(WsServicePlgTest, AFrameTheWorkersRefuseEndsItsConnection) {
  Take("/onconnected");
  Peer a(URL("?channels=a"));
  ASSERT_TRUE(Eventually([&] { return Taken().size() == 1 && p->ChannelSubscribers("a") == 1; }));
  // The connection's key is held busy and its queue filled up.
  const std::any key(corekit::ObjectPtr(Taken()[0].conn));
  auto held = std::make_shared<std::mutex>();  // the blocked task may outlive the test
  std::unique_lock hold(*held);
  // This task waits on a mutex the test holds, so tasks posted after it under the same key pile
  // up.
  ASSERT_FALSE(utils::DefaultWorkers()->PostTaskFunc(key, [held] { std::lock_guard wait(*held); }));
  bool refused = false;
  // Fills the queue with empty tasks until one is refused; the bound ends the loop if that does
  // not happen, and the assertion then fails.
  for (int i = 0; i < 100000 && !refused; i++) refused = bool(utils::DefaultWorkers()->PostTaskFunc(key, [] {}));
  ASSERT_TRUE(refused);
  // Any frame of the connection now meets the full queue; one the client
  // sends by itself (a ping) may be refused first and end it before this
  // send, which then fails: either way the connection ends.
  (void)a.Send(R"({"__topic":"x"})");
  EXPECT_TRUE(a.inbox.Ended());
  EXPECT_TRUE(Eventually([&] { return p->Online() == 0 && p->ChannelSubscribers("a") == 0; }));
  // Lets the blocked task finish, and with it the empty tasks queued behind it.
  hold.unlock();
}

}  // namespace
}  // namespace plgnet
