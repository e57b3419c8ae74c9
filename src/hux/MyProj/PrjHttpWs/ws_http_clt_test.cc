#include "hux/MyProj/PrjHttpWs/ws_http_clt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "corekit/format.h"
#include "corekit/held_port_testing.h"
#include "hux/MyProj/PrjHttpWs/ws_testing.h"
#include "hux/goutils/whttp/tls_testing.h"

namespace PrjHttpWs {
namespace {

using testing::Eventually;
using testing::LoggerScope;
using testing::RecordingServer;
using testing::ServiceServer;

// Runs a client's loop on a thread of its own until destroyed.
class Running {
 public:
  // Start clears the stop flag: a Stop must come once the loop runs.
  explicit Running(WsHttpCltPtr c) : c_(std::move(c)), t_([c = c_] { c->Start(); }) {
    EXPECT_TRUE(Eventually([&] { return !c_->ws->WaitFor(0); }));
  }
  ~Running() {
    c_->Stop();
    t_.join();
  }

 private:
  WsHttpCltPtr c_;
  std::thread t_;
};

// The topic messages a client hands over: "topic|text", a tree as its
// compact JSON.
class Received {
 public:
  void Attach(WsHttpClt& c) {
    c.ConfigOnRecvTopic([this](WsHttpClt&, const std::string& topic, const std::any& msg) {
      std::string text;
      if (const auto* s = std::any_cast<std::string>(&msg)) {
        text = *s;
      } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&msg)) {
        text = "tree:" + v->AsJSONBytes(true);
      } else {
        text = "other:" + corekit::FormatValue(msg);
      }
      std::lock_guard<std::mutex> lk(mu_);
      got_.push_back(topic + "|" + text);
      cv_.notify_all();
    });
  }
  std::optional<std::string> Next(std::chrono::milliseconds wait = testing::kWait) {
    std::unique_lock<std::mutex> lk(mu_);
    if (!cv_.wait_for(lk, wait, [&] { return !got_.empty(); })) return std::nullopt;
    std::string m = got_.front();
    got_.pop_front();
    return m;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> got_;  // guarded by mu_
};

WsHttpCltPtr FastClient(const std::string& url) {
  auto c = NewWsHttpClt(url, "");
  c->ws->RetryInterval = 50 * corekit::Millisecond;
  return c;
}

// A fast client of a recording server, its loop running, with the
// topic messages it hands over and the log.
struct Recorded {
  LoggerScope logs;
  RecordingServer rec;
  WsHttpCltPtr c = FastClient(rec.URL());
  Received got;
  std::unique_ptr<Running> run;

  bool Connected() {
    got.Attach(*c);
    run = std::make_unique<Running>(c);
    return Eventually([&] { return rec.Accepted() == 1; });
  }
};

TEST(WsHttpCltTest, OriginComesFromTheURL) {
  struct Row {
    const char* url;
    const char* origin;
  } rows[] = {
      {"ws://10.0.0.1:8080/ws/path", "http://10.0.0.1:8080"},
      {"wss://h.example:443/x", "https://h.example:443"},
      {"ws://h", "http://h"},
      {"h.example:81/ws", "http://h.example:81"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(NewWsHttpClt(row.url, "")->GetWsOrgUrl(), row.origin);
  }
  EXPECT_EQ(NewWsHttpClt("ws://h/x", "http://given")->GetWsOrgUrl(), "http://given");
}

TEST(WsHttpCltTest, PublishedFramesAsTheyGoOut) {
  RecordingServer rec;
  auto c = FastClient(rec.URL());
  Running run(c);
  ASSERT_TRUE(Eventually([&] { return c->IsConnected(); }));
  auto [tree, err] = wrapper::NewSVFromBuf(R"({"v":1})");
  struct Row {
    const char* name;
    std::string topic;
    std::any msg;
    std::string frame;  // empty: nothing goes out
  } rows[] = {
      {"object text", "t", std::string(R"({"a":1})"), R"({"__topic":"t", "a":1})"},
      {"object of two", "t\"q", std::string(R"({"a":1,"b":[2]})"), R"({"__topic":"t\"q", "a":1,"b":[2]})"},
      {"empty object", "t", std::string("{}"), R"({"__topic":"t","__msg":"{}"})"},
      {"empty text", "t", std::string(), ""},
      {"plain text", "t", std::string("h\xC3\xA9"), R"({"__topic":"t","__msg":"h\u00E9"})"},
      {"names its topic", "t", std::string(R"({"__topic":"x","m":1})"), R"({"__topic":"x","m":1})"},
      {"tree", "t", tree, "{\r\n  \"v\":1,\r\n  \"__topic\":\"t\"\r\n}"},
      {"number", "t", int64_t{7}, "{\r\n  \"__topic\":\"t\",\r\n  \"__msg\":7\r\n}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(c->PublishMessage(row.topic, row.msg));
    if (!row.frame.empty()) {
      EXPECT_EQ(rec.inbox.Next(), row.frame);
    }
  }
}

TEST(WsHttpCltTest, SubscriptionsGoOutOnConnectAndAsTheyAreAdded) {
  LoggerScope logs;
  RecordingServer rec;
  auto c = FastClient(rec.URL());
  std::atomic<int> connects{0};
  c->OnConnectedFunc = [&](WsHttpClt&) { connects++; };
  c->SubScribleTopic(" b,\ta ,,");
  Running run(c);
  EXPECT_EQ(rec.inbox.Next(), R"({"__topic":"/cmd","cmd":"subscribe","channels":"a,b","request-attach":0})");
  EXPECT_TRUE(logs.log->Saw("连接服务器(" + rec.URL() + ")成功, 发送订阅请求:a,b"));
  ASSERT_TRUE(Eventually([&] { return c->IsConnected(); }));
  c->SubScribleTopic("c, a, d");
  EXPECT_EQ(rec.inbox.Next(), R"({"__topic":"/cmd","cmd":"subscribe","channels":"c","request-attach":0})");
  EXPECT_EQ(rec.inbox.Next(), R"({"__topic":"/cmd","cmd":"subscribe","channels":"d","request-attach":0})");
  std::string topics = c->GetSubscribleTopics();
  std::sort(topics.begin(), topics.end());
  EXPECT_EQ(topics, ",,,,abcd");

  c->RequestAttachInfoFlag = -1;
  rec.DropAll();
  EXPECT_EQ(rec.inbox.Next(), R"({"__topic":"/cmd","cmd":"subscribe","channels":"a,b,c,d"})");
  // The subscription goes out from the connect callbacks, before the
  // counts move on.
  EXPECT_TRUE(Eventually([&] { return c->GetConnNum() == 2 && connects.load() == 2; }))
      << c->GetConnNum() << " " << connects.load();
  EXPECT_NE(c->LastDisreason().find("]接收出现异常:"), std::string::npos) << c->LastDisreason();

  ASSERT_TRUE(Eventually([&] { return c->IsConnected(); }));
  EXPECT_FALSE(c->UnsubScribleTopic("a, b"));
  EXPECT_EQ(rec.inbox.Next(), R"({"__topic":"/cmd","cmd":"unsubscribe","channels":"a, b"})");
  topics = c->GetSubscribleTopics();
  std::sort(topics.begin(), topics.end());
  EXPECT_EQ(topics, ",,cd");
}

TEST(WsHttpCltTest, ReceivedFramesReachTheCallbackByKind) {
  Recorded t;
  ASSERT_TRUE(t.Connected());
  auto& [logs, rec, c, got, run] = t;
  struct Row {
    const char* name;
    std::string frame;
    std::string callback;  // empty: logged instead
    std::string log;
  } rows[] = {
      {"text message", R"({"__topic":"t","__msg":"hi"})", "t|hi", ""},
      {"object message", R"({"__topic":"t","__msg":{"x":[1]}})", R"(t|{"x":[1]})", ""},
      {"no message", R"({"v":1,"__topic":"t"})", R"(t|tree:{"v":1})", ""},
      {"null message", R"({"__topic":"t","__msg":null})", R"(t|tree:{"__msg":null})", ""},
      {"command reply", R"({"code":0,"channels":"a,b","n":2})", "", "]订阅通过成功:a,b"},
      {"no topic", R"({"v":1})", "", "非法的数据:7B 22 76 22 3A 31 7D , 未指定TOPIC"},
      {"not JSON", "no", "", "非法的数据:6E 6F , 解析异常:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(rec.Push(row.frame));
    if (!row.callback.empty()) {
      EXPECT_EQ(got.Next(), row.callback);
    } else {
      EXPECT_TRUE(logs.log->Saw(row.log));
    }
  }
  ASSERT_FALSE(rec.Push(R"({"__topic":"end","__msg":1})"));
  EXPECT_EQ(got.Next(), "end|other:1");
}

// A peer sending garbage costs one line a minute per kind, with its count,
// and the line shows no more of a frame than a few KiB.
TEST(WsHttpCltTest, MalformedFramesAreLoggedOnceAMinutePerKind) {
  Recorded t;
  ASSERT_TRUE(t.Connected());
  auto& [logs, rec, c, got, run] = t;
  ASSERT_FALSE(rec.Push(std::string(100000, 'x')));
  for (int i = 0; i < 50; i++) {
    ASSERT_FALSE(rec.Push("no"));
    ASSERT_FALSE(rec.Push(R"({"v":1})"));
  }
  ASSERT_FALSE(rec.Push(R"({"__topic":"end","__msg":1})"));
  EXPECT_EQ(got.Next(), "end|other:1");
  EXPECT_EQ(logs.log->Count("非法的数据:"), 2u);
  EXPECT_EQ(logs.log->Count("78 ...(共100000字节), 解析异常:"), 1u);
  EXPECT_EQ(logs.log->Count(", 未指定TOPIC(次数:1)"), 1u);
}

// A server that takes the upgrade and drops the connection at once is
// dialled again after growing pauses (at least 0.5 s, then 1 s), and the
// loss is logged once, not per dial.
TEST(WsHttpCltTest, AServerThatDropsAtOnceIsRedialledAfterGrowingPauses) {
  LoggerScope logs;
  RecordingServer rec;
  auto c = NewWsHttpClt(rec.URL(), "");
  Running run(c);
  std::vector<std::chrono::steady_clock::time_point> dials;
  for (size_t n = 1; n <= 3; n++) {
    ASSERT_TRUE(Eventually([&] { return rec.Accepted() == n; })) << "dial " << n;
    dials.push_back(std::chrono::steady_clock::now());
    rec.DropAll();
  }
  EXPECT_GE(dials[2] - dials[0], std::chrono::milliseconds(1500));
  EXPECT_EQ(logs.log->Count("连接" + rec.URL() + "断开:"), 1u);
}

TEST(WsHttpCltTest, ReconnectsAndSubscribesAgainAfterTheServerRestarts) {
  const corekit::testing::HeldPort held;  // the server comes back on it
  const int port = held.port();
  auto server = std::make_unique<ServiceServer>(nullptr, port);
  auto c = FastClient(server->URL());
  Received got;
  got.Attach(*c);
  c->SubScribleTopic("t");
  Running run(c);
  // The subscription is in place once a message gets through.
  auto deliver = [&](const std::string& text) {
    return Eventually([&] {
      server->svc->DispatchMessage("t", text);
      auto m = got.Next(std::chrono::milliseconds(100));
      return m && *m == "t|" + text;
    });
  };
  ASSERT_TRUE(deliver("first"));
  server.reset();
  ASSERT_TRUE(Eventually([&] { return !c->IsConnected(); }));
  server = std::make_unique<ServiceServer>(nullptr, port);
  ASSERT_FALSE(server->http.listen_err) << server->http.listen_err.Error();
  EXPECT_TRUE(deliver("again"));
  EXPECT_EQ(c->GetConnNum(), 2);
}

TEST(WsHttpCltTest, SilentServerIsDroppedAndDialledAgain) {
  RecordingServer rec(false);  // no reads: pings go unanswered
  auto c = FastClient(rec.URL());
  c->ws->PingInterval = corekit::Second;
  c->ws->RecvTimeout = corekit::Second;
  Running run(c);
  EXPECT_TRUE(Eventually([&] { return c->LastDisreason().find("]PONG超时断线") != std::string::npos; }));
  EXPECT_TRUE(Eventually([&] { return rec.Accepted() == 2; }));
}

TEST(WsHttpCltTest, StopEndsTheLoop) {
  LoggerScope logs;
  RecordingServer rec;
  struct Row {
    const char* name;
    std::string url;
    std::string reason;  // how LastDisreason ends
  } rows[] = {
      {"connected", rec.URL(), "停止服务"},
      {"never connected", "ws://127.0.0.1:1/x", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto c = FastClient(row.url);
    c->ws->RetryInterval = 10 * corekit::Second;  // Stop cuts the pause short
    std::thread loop([c] { c->Start(); });
    if (!row.reason.empty()) {
      ASSERT_TRUE(Eventually([&] { return c->IsConnected(); }));
      c->ws->Start();  // a second loop is refused
      EXPECT_TRUE(logs.log->Saw(row.url + "已经启动,不要重复开启"));
    } else {
      ASSERT_TRUE(logs.log->Saw(corekit::Sprintf("[%d]连接服务器[%s]失败:", c->objectDNA, row.url)));
    }
    c->Stop();
    EXPECT_TRUE(c->WaitFor());
    loop.join();
    EXPECT_TRUE(c->GetTerminated());
    EXPECT_FALSE(c->IsConnected());
    const std::string why = c->LastDisreason();
    EXPECT_TRUE(why.ends_with(row.reason)) << why;
    EXPECT_EQ(why.empty(), row.reason.empty()) << why;
  }
  // The server saw the close handshake (1001), not a dropped connection.
  ASSERT_TRUE(rec.inbox.Ended());
  EXPECT_EQ(rec.inbox.EndError(), "The WebSocket stream was gracefully closed at both endpoints");
}

TEST(WsHttpCltTest, FailedConnectsAreReportedAndRetried) {
  LoggerScope logs;
  auto refused = FastClient("ws://127.0.0.1:1/x");
  refused->ws->Owner = "wst9";  // its plugin, named first
  std::atomic<int> missing{0};
  auto unset = FastClient("");
  unset->ConfigWsOnConnectErr([&](WsClient&, const corekit::Error& err) {
    if (err.Error() == "缺少连接参数requrl") missing++;
  });
  {
    Running a(refused), b(unset);
    EXPECT_TRUE(logs.log->Saw(corekit::Sprintf("[wst9][%d]连接服务器[ws://127.0.0.1:1/x]失败:dial ws://127.0.0.1:1/x: ",
                                               refused->objectDNA)));
    EXPECT_TRUE(logs.log->Saw("[wst9]连接服务器(ws://127.0.0.1:1/x)异常:dial ws://127.0.0.1:1/x: "));
    EXPECT_TRUE(Eventually([&] { return missing.load() >= 2; }));
  }
  EXPECT_EQ(refused->GetConnNum(), 0);
}

TEST(WsHttpCltTest, ChangedURLMovesTheConnection) {
  RecordingServer one, two;
  auto c = FastClient(one.URL());
  Running run(c);
  ASSERT_TRUE(Eventually([&] { return c->IsConnected(); }));
  EXPECT_FALSE(c->ConfigWsReqUrl(one.URL(), ""));
  EXPECT_TRUE(c->ConfigWsReqUrl(two.URL(), ""));
  EXPECT_TRUE(Eventually([&] { return two.Accepted() == 1 && c->IsConnected(); }));
  EXPECT_TRUE(c->LastDisreason().ends_with("连接参数改变"));
  EXPECT_EQ(c->GetWsUrl(), two.URL());
  EXPECT_EQ(c->GetWsOrgUrl(), "http://127.0.0.1:" + std::to_string(two.http.Port()));
  EXPECT_EQ(one.Accepted(), 1u);
}

TEST(WsConnExTest, WritesNeedOneWriterAndAConnection) {
  WsConnEx none(nullptr);
  EXPECT_EQ(none.SendWsMessage(kTextMessage, "x").Error(), "尚未建立连接");
  EXPECT_EQ(none.SendPingMessage().Error(), "尚未建立连接");
  none.sendingflag = 1;
  EXPECT_EQ(none.SendWsMessage(kTextMessage, "x").Error(), "发送失败,多线程重入!");
  EXPECT_EQ(NewWsHttpClt("ws://h/x", "")->ws->SendMsg(kTextMessage, "x").Error(), "尚未建立连接...");
}

// A going-away close ends the connection although the peer reads nothing:
// the frame being written and the close frame are cut off by the deadline.
TEST(WsStreamTest, GoingAwayEndsAlthoughThePeerReadsNothing) {
  RecordingServer deaf(false);
  auto [s, err] = DialWs(deaf.URL(), "http://127.0.0.1", nullptr);
  ASSERT_FALSE(err) << err.Error();
  ASSERT_TRUE(Eventually([&] { return deaf.Accepted() == 1; }));
  auto written = std::make_shared<std::atomic<int>>(0);
  constexpr int kFrames = 40;  // 10 MiB, below the queue bound
  for (int i = 0; i < kFrames; i++) {
    ASSERT_FALSE(s->Send(kBinaryMessage, std::string(256 << 10, 'x'), [written](corekit::Error e) {
      if (!e) (*written)++;
    }));
  }
  // Socket buffers hold a few MiB: the writer is stuck on the frames after.
  ASSERT_TRUE(Eventually([&] { return written->load() > 0; }));
  auto closed = std::make_shared<std::atomic<bool>>(false);
  s->GoAway([closed] { *closed = true; });
  EXPECT_TRUE(Eventually([&] { return closed->load(); }));
  EXPECT_TRUE(s->Closed());
  EXPECT_LT(written->load(), kFrames);
}

TEST(WsDialTest, URLsThatCannotBeDialledAreRefusedWithTheirReason) {
  struct Row {
    const char* url;
    const char* why;
  } rows[] = {
      {"http://h/x", "not a ws:// or wss:// URL"},
      {"ws://:80/x", "not a ws:// or wss:// URL"},
      {"ws://h:99999/x", "invalid port \"99999\" (1-65535)"},
      {"ws://h:0/x", "invalid port \"0\" (1-65535)"},
      {"wss://h:65536", "invalid port \"65536\" (1-65535)"},
      {"ws://[::1]:-1/x", "invalid port \"-1\" (1-65535)"},
      {"ws://h:8o/x", "invalid port \"8o\" (1-65535)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(DialWs(row.url, "", nullptr).second.Error(), std::string("dial ") + row.url + ": " + row.why);
  }
}

// The user info of a ws:// URL is sent as basic credentials, not as part
// of the host.
TEST(WsDialTest, UserInfoOfTheURLGoesAsBasicCredentials) {
  testing::RouterServer http;
  std::mutex mu;
  std::string auth, host;
  http.router->RegisterHandleFunc("/ws", [&](httpserver::ResponseWriter& w, httpserver::Request& r) {
    {
      std::lock_guard lock(mu);
      auth = r.Header.Get("Authorization");
      host = r.Host;
    }
    ServeUpgrade(w, r, [](std::shared_ptr<WsStream>, corekit::Error) {});
  });
  std::string url = http.URL("/ws");
  url.insert(url.find("//") + 2, "u%40x:p%3Aw@");
  auto [stream, err] = DialWs(url, "http://127.0.0.1", nullptr);
  ASSERT_FALSE(err) << err.Error();
  stream->Close();
  std::lock_guard lock(mu);
  EXPECT_EQ(auth, "Basic dUB4OnA6dw==");  // "u@x:p:w"
  EXPECT_EQ(host.find('@'), std::string::npos) << host;
}

TEST(WsDialTest, SecureDialVerifiesTheServerCertificate) {
  whttp::testing::TestCA ca;
  whttp::testing::TLSServer tls(&ca, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
  const std::string url = "wss://127.0.0.1:" + std::to_string(tls.port()) + "/ws";
  auto untrusted = DialWs(url, "https://x", nullptr).second;
  EXPECT_NE(untrusted.Error().find("certificate verify failed"), std::string::npos) << untrusted.Error();

  const std::string caFile = ::testing::TempDir() + corekit::Sprintf("ws_dial_ca_%d.pem", ::getpid());
  std::ofstream(caFile) << ca.CAPem();
  const char* old = std::getenv("SSL_CERT_FILE");
  std::string saved = old ? old : "";
  setenv("SSL_CERT_FILE", caFile.c_str(), 1);
  auto trusted = DialWs(url, "https://x", nullptr).second;
  old ? setenv("SSL_CERT_FILE", saved.c_str(), 1) : unsetenv("SSL_CERT_FILE");
  std::remove(caFile.c_str());
  // Through TLS to the server's refusal of the upgrade.
  ASSERT_TRUE(trusted);
  EXPECT_EQ(trusted.Error().find("certificate"), std::string::npos) << trusted.Error();
  EXPECT_NE(trusted.Error().find("declined"), std::string::npos) << trusted.Error();
}

}  // namespace
}  // namespace PrjHttpWs
