/*
 * Runs the relay service against real loopback connections and compares the frames that come back
 * byte for byte. Most tests start a ServiceServer, dial Peers to it, subscribe some of them, and
 * then publish from another peer or through DispatchMessage. That something was not delivered is
 * shown by order: a later frame is sent and must be the next one to arrive. Counts that other
 * threads change are polled with Eventually. The last tests drive a connection past its queue
 * bound, end one during process exit, and send without any stream.
 */
#include "hux/MyProj/PrjHttpWs/ws_http_service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "corekit/tasks/test_waits.h"
#include "hux/MyProj/PrjHttpWs/ws_testing.h"
#include "platform/httpserver/http_testing.h"

namespace PrjHttpWs {
namespace {

using testing::Eventually;
using testing::LoggerScope;
using testing::Peer;
using testing::ServiceServer;

// Indented JSON of the value trees the service writes, from its lines.
std::string Lines(std::initializer_list<std::string_view> lines) {
  // Joined with CRLF and no line end after the last: "{" and "}" give "{\r\n}".
  std::string out;
  for (auto l : lines) {
    if (!out.empty()) out += "\r\n";
    out += l;
  }
  return out;
}

// Both arguments go into the JSON unescaped. A \t written in a raw string is thus decoded by the
// server, and extra must begin with its own comma.
std::string SubscribeCmd(std::string_view channels, std::string_view extra = "") {
  return corekit::Sprintf(R"({"__topic":"/cmd","cmd":"subscribe","channels":"%s"%s})", channels, extra);
}

std::string UnsubscribeCmd(std::string_view channels) {
  return corekit::Sprintf(R"({"__topic":"/cmd","cmd":"unsubscribe","channels":"%s"})", channels);
}

// Subscribes and returns the peer's address from the reply.
std::string Subscribe(Peer& p, std::string_view channels, std::string_view extra = "") {
  // Waiting for the reply is what orders the tests: peers are separate connections, so without it
  // another peer's publication could be handled before this subscription.
  EXPECT_FALSE(p.Send(SubscribeCmd(channels, extra)));
  auto reply = p.Next();
  if (!reply) return "";
  auto [v, err] = wrapper::NewSVFromBuf(*reply);
  return v.StringByName("client-addr", "");
}

class RelayTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies need not check the three
  // connections again.
  void SetUp() override {
    for (Peer* p : {&a_, &b_, &c_}) ASSERT_FALSE(p->dial_err) << p->dial_err.Error();
  }
  // Declared before the peers because their initializers ask it for the URL; the peers are also
  // destroyed first, while the server still runs.
  ServiceServer s_;
  Peer a_{s_.URL()}, b_{s_.URL()}, c_{s_.URL()};
};

TEST_F(RelayTest, EverySubscriberGetsTheFrameUntilItUnsubscribes) {
  auto sent = utils::NewMonitorSpeedSizeRec(), received = utils::NewMonitorSpeedSizeRec();
  s_.svc->ConfigMonitor(sent, received);
  Subscribe(a_, "t,m");
  Subscribe(b_, "t");
  ASSERT_FALSE(c_.Send(R"({"__topic":"t", "v":1})"));
  // The frame went in on one line with a space after the comma. It comes out in the service's own
  // indented form, not as the bytes received.
  const std::string first = Lines({"{", R"(  "__topic":"t",)", R"(  "v":1)", "}"});
  EXPECT_EQ(a_.Next(), first);
  EXPECT_EQ(b_.Next(), first);

  ASSERT_FALSE(a_.Send(UnsubscribeCmd("t")));
  EXPECT_EQ(a_.Next(), Lines({"{", R"(  "code":0,)", R"(  "channels":"t",)", R"(  "n":1)", "}"}));
  ASSERT_FALSE(c_.Send(R"({"__topic":"t","v":2})"));
  // Published by the same peer after the frame on t, so a would have received v 2 before this one
  // had it still been subscribed to t.
  ASSERT_FALSE(c_.Send(R"({"__topic":"m","v":3})"));
  EXPECT_EQ(b_.Next(), Lines({"{", R"(  "__topic":"t",)", R"(  "v":2)", "}"}));
  // a's deliveries keep their order: the next one is m, t passed it by.
  EXPECT_EQ(a_.Next(), Lines({"{", R"(  "__topic":"m",)", R"(  "v":3)", "}"}));
  // Frames in: three commands and three publications; out: four relays.
  EXPECT_EQ(received->CurrN.load(), 6);
  // Polled, since a relay can reach its peer before the sending side has counted it.
  EXPECT_TRUE(Eventually([&] { return sent->CurrN.load() == 4; }));
  // Each relay has 31 bytes, which makes 124; the replies to the three commands are not part of
  // the count.
  EXPECT_EQ(sent->CurrSize.load(), static_cast<int64_t>(4 * first.size()));  // all of one length
}

TEST_F(RelayTest, CommandRepliesCountChangedTopicsOnce) {
  // A first subscription, to a topic no row uses, learns the address that the expected subscribe
  // replies repeat.
  ASSERT_FALSE(a_.Send(SubscribeCmd("x")));
  auto [first, err] = wrapper::NewSVFromBuf(a_.Next().value_or(""));
  const std::string addr = first.StringByName("client-addr", "");
  ASSERT_EQ(addr.rfind("127.0.0.1:", 0), 0u) << addr;
  // The rows share one connection and depend on their order. The first names a, b, a blank and a
  // again, and counts 2; the second finds both present and counts 0; the fourth removes both,
  // naming b twice, and counts 2. The replies repeat the channels text as it was sent, blanks
  // included.
  struct Row {
    const char* name;
    std::string cmd;
    std::string reply;
  } rows[] = {
      {"repeats and blanks", SubscribeCmd(R"( a,\tb ,, a )"),
       Lines({"{", R"(  "code":0,)", R"(  "channels":" a,\tb ,, a ",)", R"(  "n":2,)",
              R"(  "client-addr":")" + addr + "\"", "}"})},
      {"nothing new", SubscribeCmd("a,b"),
       Lines({"{", R"(  "code":0,)", R"(  "channels":"a,b",)", R"(  "n":0,)", R"(  "client-addr":")" + addr + "\"",
              "}"})},
      {"never subscribed", UnsubscribeCmd("y, z"),
       Lines({"{", R"(  "code":0,)", R"(  "channels":"y, z",)", R"(  "n":0)", "}"})},
      {"unsubscribed", UnsubscribeCmd("b, a,b"),
       Lines({"{", R"(  "code":0,)", R"(  "channels":"b, a,b",)", R"(  "n":2)", "}"})},
      {"channels not a text", R"({"__topic":"/cmd","cmd":"subscribe","channels":["a","b"]})",
       Lines({"{", R"(  "code":0,)", R"(  "channels":"",)", R"(  "n":0,)", R"(  "client-addr":")" + addr + "\"",
              "}"})},
      // No reply: the echo that follows comes first.
      {"other command", R"({"__topic":"/cmd","cmd":"list"})", Lines({"{", R"(  "__topic":"__ECHO")", "}"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(a_.Send(row.cmd));
    // This command is not answered, so an echo is requested to give Next something to return; a
    // reply to the command would arrive ahead of it and fail the comparison.
    if (std::string(row.name) == "other command") {
      ASSERT_FALSE(a_.Send(R"({"__topic":"__ECHO"})"));
    }
    EXPECT_EQ(a_.Next(), row.reply);
  }
}

TEST_F(RelayTest, OneConnectionHoldsAtMostTheTopicCap) {
  LoggerScope quiet;  // a debug line per topic
  std::string many;
  // Five names more than the cap. The comma after the last name leaves a blank entry, which is not
  // counted.
  for (int64_t i = 0; i < kMaxChannelsPerConn + 5; i++) many += corekit::Sprintf("t%d,", i);
  // Sends a command and returns the n of its reply. The fallback of -1 cannot be mistaken for a
  // count, so a lost reply fails the comparison.
  auto count = [&](const std::string& cmd) {
    EXPECT_FALSE(a_.Send(cmd));
    auto [v, err] = wrapper::NewSVFromBuf(a_.Next().value_or(""));
    return v.Int64ByName("n", -1);
  };
  // Names beyond the cap are left out while the rest of the command still takes effect.
  EXPECT_EQ(count(SubscribeCmd(many)), kMaxChannelsPerConn);
  EXPECT_EQ(count(SubscribeCmd("extra")), 0);
  // Both names were among those kept, so removing them frees exactly two places.
  EXPECT_EQ(count(UnsubscribeCmd("t0,t1")), 2);
  // Three names compete for the two free places, hence 2 and not 3.
  EXPECT_EQ(count(SubscribeCmd("extra,t0,t1")), 2);
}

TEST_F(RelayTest, EchoGoesBackToTheSenderOnly) {
  // b subscribes to the echo topic itself, to show that even a subscriber gets no copy of another
  // peer's echo.
  Subscribe(b_, "__ECHO,m");
  ASSERT_FALSE(a_.Send(R"({"__topic":"__ECHO","x":"é\n","n":[1,2]})"));
  EXPECT_EQ(a_.Next(), Lines({"{", R"(  "__topic":"__ECHO",)", R"(  "x":"é\n",)", R"(  "n":[)", "    1,", "    2", "  ]", "}"}));
  // Sent after a has its echo: had b been given a copy, that copy would come before m.
  ASSERT_FALSE(c_.Send(R"({"__topic":"m"})"));
  EXPECT_EQ(b_.Next(), Lines({"{", R"(  "__topic":"m")", "}"}));
}

TEST_F(RelayTest, OddFramesAreDroppedAndTheConnectionGoesOn) {
  LoggerScope logs;
  const std::string addr = Subscribe(a_, "none");
  // Spelled as the service spells it: a frame with no topic is delivered under this name, as the
  // frame holding only v shows below.
  Subscribe(b_, "unkown");
  const std::string longText(200, 'x');
  // Names b's topic outright, so only its binary type keeps it from b, whose first frame must be
  // the one with v 1.
  ASSERT_FALSE(a_.Send(R"({"__topic":"unkown","binary":1})", kBinaryMessage));
  ASSERT_FALSE(a_.Send("{bad"));
  ASSERT_FALSE(a_.Send(longText));
  ASSERT_FALSE(a_.Send(R"({"v":1})"));
  ASSERT_FALSE(a_.Send(R"({"__topic":"","v":2})"));
  EXPECT_EQ(b_.Next(), Lines({"{", R"(  "v":1)", "}"}));
  EXPECT_EQ(b_.Next(), Lines({"{", R"(  "__topic":"",)", R"(  "v":2)", "}"}));
  EXPECT_TRUE(logs.log->Saw("非法的数据:{bad, from:" + addr + ", err:"));
  // Of the 200 characters the log keeps 127 and adds three dots.
  EXPECT_TRUE(logs.log->Saw("非法的数据:" + std::string(127, 'x') + "..., from:" + addr));
  // The echo shows that none of the frames above cost a its connection.
  ASSERT_FALSE(a_.Send(R"({"__topic":"__ECHO"})"));
  EXPECT_EQ(a_.Next(), Lines({"{", R"(  "__topic":"__ECHO")", "}"}));
}

TEST_F(RelayTest, AttachFlagTagsFramesOfConnectionsOnly) {
  const std::string from = Subscribe(c_, "none");
  // With the value 1, frames relayed to this connection carry the publisher's address under
  // "info".
  Subscribe(a_, "t", R"(,"request-attach":1)");
  Subscribe(b_, "t");
  ASSERT_FALSE(c_.Send(R"({"__topic":"t","v":1})"));
  EXPECT_EQ(a_.Next(), Lines({"{", R"(  "__topic":"t",)", R"(  "v":1,)", R"(  "info":{)",
                              R"(    "from-addr":")" + from + "\"", "  }", "}"}));
  // The shared tree is left as it was for the others.
  EXPECT_EQ(b_.Next(), Lines({"{", R"(  "__topic":"t",)", R"(  "v":1)", "}"}));
  // Dispatched by the service itself, so there is no publishing connection and nothing to attach,
  // though a's flag is still set.
  s_.svc->DispatchMessage("t", std::string("hi"));
  EXPECT_EQ(a_.Next(), R"({"__topic":"t","__msg":"hi"})");
  // Any other integer clears the flag.
  Subscribe(a_, "u", R"(,"request-attach":2)");
  // The flag belongs to the connection and not to the topics of one command: it was cleared while
  // subscribing to u, yet the frame on t now comes untagged.
  ASSERT_FALSE(c_.Send(R"({"__topic":"t","v":2})"));
  EXPECT_EQ(a_.Next(), Lines({"{", R"(  "__topic":"t",)", R"(  "v":2)", "}"}));
}

TEST_F(RelayTest, DispatchMessageFormsEachKindOfValue) {
  Subscribe(a_, "t");
  auto [tree, err] = wrapper::NewSVFromBuf(R"({"v":[1,2]})");
  ASSERT_FALSE(err);
  struct Row {
    const char* name;
    std::any msg;
    std::string frame;
  } rows[] = {
      {"text", std::string("h\xC3\xA9 \"q\""), R"({"__topic":"t","__msg":"h\u00E9 \"q\""})"},
      {"tree", tree, Lines({"{", R"(  "v":[)", "    1,", "    2", "  ],", R"(  "__topic":"t")", "}"})},
      {"number", int64_t{5}, Lines({"{", R"(  "__topic":"t",)", R"(  "__msg":5)", "}"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    s_.svc->DispatchMessage("t", row.msg);
    EXPECT_EQ(a_.Next(), row.frame);
  }
  EXPECT_EQ(tree.StringByName("__topic", ""), "t");  // set in the caller's tree
}

TEST_F(RelayTest, CommandsAreDeliveriesOfTheirTopicToo) {
  LoggerScope logs;
  Subscribe(b_, "/cmd");
  // Without a sending connection the command cannot be carried out, which is logged, but the
  // message is still delivered to the topic's subscribers.
  s_.svc->DispatchMessage("/cmd", std::string("x"));
  EXPECT_TRUE(logs.log->Saw("命令没有Sender"));
  EXPECT_EQ(b_.Next(), R"({"__topic":"/cmd","__msg":"x"})");
  const std::string addr = Subscribe(a_, "q");
  // b sees a's command as a frame on the command topic, in addition to the reply that a got.
  EXPECT_EQ(b_.Next(), Lines({"{", R"(  "__topic":"/cmd",)", R"(  "cmd":"subscribe",)", R"(  "channels":"q")", "}"}));
  // A connection publishing on its own topic gets the frame back.
  ASSERT_FALSE(a_.Send(R"({"__topic":"q"})"));
  EXPECT_EQ(a_.Next(), Lines({"{", R"(  "__topic":"q")", "}"}));
}

TEST(WsServiceHooksTest, AttachFlagAndTakeOverSeeEveryFrame) {
  // The service-wide flag tags frames for a, which never asked for it. This frame already holds
  // "__clients", so the address joins the id in there and no "info" object is added.
  ServiceServer tagged([](WsHttpService& svc) { svc.TransAttachInfoFlag = true; });
  Peer a(tagged.URL()), c(tagged.URL());
  Subscribe(a, "t");
  const std::string from = Subscribe(c, "none");
  ASSERT_FALSE(c.Send(R"({"__topic":"t","__clients":{"id":1}})"));
  EXPECT_EQ(a.Next(), Lines({"{", R"(  "__topic":"t",)", R"(  "__clients":{)", R"(    "id":1,)",
                             R"(    "from-addr":")" + from + "\"", "  }", "}"}));

  ServiceServer taken([](WsHttpService& svc) {
    // Once set, this hook takes the place of the normal handling, commands included: the subscribe
    // below is answered by the hook and gets no command reply.
    svc.OnTransTopicEx = [](WsHttpService&, const WsSvrConnPtr& conn, const std::string& topic, wrapper::SuperValue&) {
      conn->SendKVS(corekit::MakeArgs("seen", topic));
    };
  });
  Peer p(taken.URL());
  ASSERT_FALSE(p.Send(R"({"__topic":"/cmd","cmd":"subscribe","channels":"t"})"));
  EXPECT_EQ(p.Next(), Lines({"{", R"(  "seen":"/cmd")", "}"}));
}

// A tool sends no Origin and passes; a browser's must be a URL.
TEST(WsHandshakeTest, NeedsAUsableOriginOrNone) {
  // A path without a scheme passes, and so does a scheme with an opaque rest. A scheme that begins
  // with a digit or contains a space fails, as does a space in the host.
  struct Row {
    const char* origin;
    bool usable;
  } rows[] = {
      {"http://127.0.0.1", true}, {"/page", true},   {"ws+x.y-z:opaque", true}, {"", false},
      {"null", false},            {"1http://x", false}, {"http ://x", false},  {"http://a b", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.origin);
    EXPECT_EQ(UsableOrigin(row.origin), row.usable);
  }
  ServiceServer s;
  Peer ok(s.URL(), "http://x");
  EXPECT_FALSE(ok.dial_err);
  // Written by hand so that the request has no Origin header at all.
  httpserver::testing::RawConn raw("127.0.0.1:" + std::to_string(s.http.Port()));
  ASSERT_TRUE(raw.Send("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  EXPECT_EQ(raw.Read(true).status, 101);
  Peer refused(s.URL(), "null");
  EXPECT_NE(refused.dial_err.Error().find("dial " + s.URL() + ": "), std::string::npos) << refused.dial_err.Error();
}

TEST(WsMountTest, ConfigServiceUrlMovesAndCloseUnmountsAndEndsConnections) {
  testing::RouterServer http;
  // Declared before the service, like the server above, because the callbacks given to the service
  // refer to both.
  std::vector<std::string> calls;
  auto svc = NewWsHttpServiceHandleEx(
      [&](const std::string& path, std::shared_ptr<httpserver::Handler> h) {
        calls.push_back("+" + path);
        http.router->RegisterHandler(path, h);
      },
      [&](const std::string& path) {
        calls.push_back("-" + path);
        http.router->UnRegisterHandleFunc(path);
      });
  EXPECT_TRUE(svc->ConfigServiceUrl("/a"));
  // An unchanged address returns false and makes neither callback.
  EXPECT_FALSE(svc->ConfigServiceUrl("/a"));
  EXPECT_TRUE(svc->ConfigServiceUrl("/b"));
  // The old path is unmounted before the new one is mounted. The first move makes an unmount call
  // too, although nothing was mounted yet, so the callback must bear that.
  EXPECT_EQ(calls, (std::vector<std::string>{"-", "+/a", "-/a", "+/b"}));
  EXPECT_EQ(svc->ServiceURL(), "/b");

  Peer open(http.URL("/b"));
  ASSERT_FALSE(open.dial_err);
  svc->Close();
  EXPECT_EQ(calls.back(), "-/b");
  // Close unmounts the path but does not forget it.
  EXPECT_EQ(svc->ServiceURL(), "/b");
  Peer late(http.URL("/b"));
  EXPECT_TRUE(late.dial_err);
  // The open connection has been closed as going away.
  EXPECT_TRUE(open.inbox.Ended());
  EXPECT_TRUE(svc->ConfigServiceUrl(""));
  EXPECT_EQ(calls.back(), "-/b");
}

TEST(WsConnectionTest, HookRefusesAndOnlineCountsOpenConnections) {
  ServiceServer s([](WsHttpService& svc) {
    // Runs after the handshake, so a refused client still dials without error and then sees its
    // connection end.
    svc.OnWsConnected = [](WsHttpService&, const WsSvrConnPtr& c) { return c->Request()->URL.RawQuery != "deny"; };
  });
  Peer kept(s.URL());
  Peer denied(s.URL() + "?deny");
  ASSERT_FALSE(denied.dial_err);
  EXPECT_TRUE(denied.inbox.Ended());
  EXPECT_TRUE(Eventually([&] { return s.svc->Online() == 1; }));
  kept.Close();
  EXPECT_TRUE(Eventually([&] { return s.svc->Online() == 0; }));
}

TEST(WsConnectionTest, ClientLeavingMidStreamEndsItsConnection) {
  ServiceServer s;
  Peer sub(s.URL()), pub(s.URL());
  Subscribe(sub, "t");
  // Leaves many frames on their way to sub, which reads just one of them before it closes.
  for (int i = 0; i < 200; i++) pub.Send(R"({"__topic":"t","v":")" + std::string(1000, 'x') + "\"}");
  ASSERT_TRUE(sub.Next());
  sub.Close();
  // Keeps sending to the connection while it goes, so sends and the close overlap; in the end only
  // pub may be counted.
  for (int i = 0; i < 200; i++) s.svc->DispatchMessage("t", std::string(1000, 'y'));
  EXPECT_TRUE(Eventually([&] { return s.svc->Online() == 1; }));
}

// A client that subscribes and then never reads, on a bare socket.
class SilentClient {
 public:
  SilentClient(int port, std::string_view topic) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each early return leaves upgraded false, which the test checks; the destructor still closes
    // the socket.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return;
    const std::string site = "127.0.0.1:" + std::to_string(port);
    send("GET /ws HTTP/1.1\r\nHost: " + site + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: http://" + site +
         "\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string head;
    char c;
    // Reads one byte at a time so as to stop exactly at the blank line, waiting at most five
    // seconds for each byte.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0 || ::recv(fd_, &c, 1, 0) != 1) return;
      head.push_back(c);
    }
    upgraded = head.rfind("HTTP/1.1 101", 0) == 0;
    // One masked text frame (mask 0: the payload goes as it is).
    std::string cmd = SubscribeCmd(topic);
    // 0x81 is a final text frame. The second byte is the mask bit and a 7-bit length, so the
    // command may have at most 125 bytes; for topic "t" it has 51, which gives 0xB3.
    std::string frame = {'\x81', static_cast<char>(0x80 | cmd.size()), 0, 0, 0, 0};
    send(frame + cmd);
  }
  ~SilentClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool upgraded = false;

 private:
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test process.
  void send(const std::string& s) { ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  int fd_ = -1;
};

TEST(WsConnectionTest, ReaderThatFallsBehindIsClosed) {
  // Declared before the server, whose hooks refer to it and to the mutex; the hooks may run on
  // other threads than the test.
  WsSvrConnPtr slowConn;
  std::mutex mu;
  // Each small frame on "t" goes out as 64 KiB, shared.
  const corekit::Bytes big(std::string(64 << 10, 'z'));
  ServiceServer s([&](WsHttpService& svc) {
    svc.OnWsConnected = [&](WsHttpService&, const WsSvrConnPtr& c) {
      std::lock_guard<std::mutex> lk(mu);
      // Only the first connection is kept. That is the silent client, since the publisher dials
      // later.
      if (!slowConn) slowConn = c;
      return true;
    };
    svc.OnTransTopic = [&](WsHttpService&, const WsSvrConnPtr&, const std::string& topic, wrapper::SuperValue&) {
      // An empty result leaves the frame to the normal handling, which the subscribe command
      // needs.
      return topic == "t" ? std::any(big) : std::any();
    };
  });
  SilentClient slow(s.http.Port(), "t");
  ASSERT_TRUE(slow.upgraded);
  // The silent client never reads its reply, so the test looks at the connection's topics instead;
  // frames published earlier would reach nobody.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lk(mu);
    return slowConn && slowConn->channelMap.Contain(std::string("t"));
  }));
  Peer pub(s.URL());
  // Counts the bytes relayed, not those published: at most 64 MiB, or 1024 frames. More than the
  // queue's 16 MiB is allowed for because socket buffers take up some of it first.
  for (size_t sent = 0; sent < 4 * kMaxQueuedBytes && slowConn->Request(); sent += big.size()) {
    ASSERT_FALSE(pub.Send(R"({"__topic":"t"})"));
  }
  EXPECT_TRUE(Eventually([&] { return slowConn->Request() == nullptr; }));
  // The failed send records its warning, and the service counts the end,
  // on other threads than the one that drops the request.
  EXPECT_TRUE(Eventually([&] { return slowConn->LastWarning().find("]发送数据出现异常:") != std::string::npos; }))
      << slowConn->LastWarning();
  EXPECT_TRUE(Eventually([&] { return s.svc->Online() == 1; }));
}

// A connection closed for falling behind while it handles a frame: the
// receive after the frame ends it. Here that receive completes while the
// process exits, after exit has destroyed what was made during the run;
// the error it hands on must not be among those.
void ExitWhileAClosedConnectionEnds() {
  static auto* gate = new tasks::Gate;  // reached by threads after main returns
  static std::atomic<bool> handling{false};
  static ServiceServer* server = nullptr;
  // Runs after exit has destroyed everything made below, the error of a
  // receive on a closed stream first.
  std::atexit([] {
    // Exit handlers and static destructors run in reverse order of registration, so being
    // registered first makes this one run last. _Exit reports failure because exit may not be
    // called again from within exit.
    gate->Open();
    if (!Eventually([] { return server->svc->Online() == 0; })) std::_Exit(3);
  });
  (void)ErrNotConnected();
  server = new ServiceServer([](WsHttpService& svc) {
    svc.OnTransTopic = [](WsHttpService&, const WsSvrConnPtr& c, const std::string&, wrapper::SuperValue&) {
      // One byte over the bound is refused even by an empty queue, and the refusal closes the
      // stream while this handler is still running.
      c->SendV(std::string(kMaxQueuedBytes + 1, 'x'));  // past the queue's bound: the stream closes
      handling = true;
      gate->Pass();
      return std::any();
    };
  });
  static auto* peer = new Peer(server->URL());
  // Code 2 means the scene could not be set up, 3 that the connection never ended, and 0 is the
  // result expected.
  if (peer->Send(R"({"__topic":"t"})") || !Eventually([] { return handling.load(); })) std::exit(2);
  std::exit(0);
}

TEST(WsConnectionDeathTest, ClosedMidFrameEndsWhileTheProcessExits) {
  // Runs the child by starting the test binary anew, so it does not inherit a process in which
  // earlier tests have left threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWhileAClosedConnectionEnds(), ::testing::ExitedWithCode(0), "");
}

TEST(WsSvrConnTest, SendErrors) {
  WsSvrConn c({}, nullptr, httpserver::NewRequest("GET", "/ws"));
  // The connection has no stream, yet the first two rows report their own errors: the value is
  // checked before the connection is.
  struct Row {
    const char* name;
    corekit::Error err;
    std::string text;
  } rows[] = {
      {"unknown kind", c.SendV(int64_t{5}), "未知的发送数据:5"},
      {"nothing", c.SendKVS({}), "没有需要发送的数据"},
      {"ended text", c.SendV(std::string("x")), "尚未建立连接"},
      {"ended object", c.SendKVS(corekit::MakeArgs("k", 1)), "尚未建立连接"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.err.Error(), row.text);
  }
  EXPECT_EQ(c.String(), "192.0.2.1:1234");
}

}  // namespace
}  // namespace PrjHttpWs
