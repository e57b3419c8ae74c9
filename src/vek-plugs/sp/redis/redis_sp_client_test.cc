/*
 * Drives RedisSpClient nodes against a shared Redis server, a server the test starts itself, or no
 * server at all, and checks what subscribers, event topics and the status text show. Messages go
 * out through a node or a plain RedisClient and come back through an Inbox on the node's hub, or
 * through Taken callbacks on SpBaseSub handles. Subscriptions are made in the background, so a
 * test polls with Eventually before it relies on one. Cases that kill the server or count its
 * patterns run on an OwnRedisServer, since both concern the whole server.
 */
#include "vek-plugs/sp/redis/redis_sp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/url_form.h"
#include "hux/goutils/utils/logger_testing.h"
#include "vek-plugs/sp/redis/freezing_proxy_testing.h"
#include "vek-plugs/sp/redis/redis_testing.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace redis {
namespace {

using sputils::kTopicNotify;
using sputils::kTopicNotifyExt;
using tasks::Eventually;

// The text in more is appended as it stands, so it has to begin with "&". A failed start is
// recorded by EXPECT and the node is returned all the same.
std::shared_ptr<RedisSpClient> startedNode(const std::string& addr, const std::string& more = "") {
  auto node = std::make_shared<RedisSpClient>("connstr=" + addr + more);
  EXPECT_FALSE(node->CheckStart());
  return node;
}

// A handle's connection text for the node of addr.
corekit::StrMap handleConf(const std::string& addr, const std::string& topic) {
  corekit::StrMap m;
  // The topic is escaped because form decoding would change some of the patterns used here: a bare
  // "src/+" would come out as "src/ ".
  m.URLFormDecode("conntype=redis&connstr=" + addr + "&topic=" + corekit::QueryEscape(topic));
  return m;
}

// The data messages handles took, as "who:payload@channel".
class Taken {
 public:
  // The callback keeps this, so a Taken has to outlive the handles it is given to; the tests
  // declare it before them.
  subpub::SubCallback Callback(const std::string& who) {
    return [this, who](const std::string&, const std::string&, const corekit::Args& args) {
      // The size is checked first, so shorter event messages never reach the casts. Payload m1 on
      // channel news/a taken by handle a is kept as "a:m1@news/a"; other messages are accepted
      // with true and not recorded.
      if (args.size() == 3 && std::any_cast<int64_t>(args[0]) == 0) {
        std::lock_guard lock(mu);
        got.push_back(who + ":" + std::any_cast<corekit::Bytes>(args[1]).str() + "@" +
                      std::any_cast<std::string>(args[2]));
      }
      return true;
    };
  }
  bool Has(const std::string& line) {
    std::lock_guard lock(mu);
    return std::find(got.begin(), got.end(), line) != got.end();
  }
  // Sorts a copy, so that results can be compared with a fixed list although the order in which
  // handles are served is not part of the expectation.
  std::vector<std::string> Sorted() {
    std::lock_guard lock(mu);
    auto out = got;
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::mutex mu;
  std::vector<std::string> got;  // guarded by mu
};

// NUMPAT counts the distinct patterns of the whole server, not of one client. A failed command
// gives -1, which cannot be mistaken for a count a test waits for.
int64_t numPat(const std::string& addr) {
  RedisClient c({addr, "", ""});
  auto [r, err] = c.Do({"PUBSUB", "NUMPAT"});
  return err ? -1 : r.integer;
}

TEST(RedisSpClientTest, WithoutStartNothingIsSent) {
  RedisSpClient node("connstr=127.0.0.1:1");
  Inbox events(node, {kTopicNotify});
  EXPECT_EQ(node.Pub("a", 0, corekit::MakeArgs(std::string("x"))), -1);
  // Read straight after Pub without polling: the error event has to be delivered before Pub
  // returns. The line is the topic, then each argument after a "|".
  EXPECT_EQ(events.Lines(), (std::vector<std::string>{"evt/notify|7|pub:a, err:redis is nil"}));
  EXPECT_EQ(node.Ping().Error(), "invalid object");
  node.WaitDone();  // never started: at once
  // The one topic and one session are the Inbox's own; the one channel comes from publishing the
  // error event.
  EXPECT_EQ(node.GetStatus({}), "127.0.0.1:1,,ex:subTopicN:1, channel:1, topicSessN:1");
  EXPECT_FALSE(node.ConvertArgs(0, {}).has_value());
}

// A service name is no port: the command client and the subscription both
// refuse it, instead of one dialling the name's port.
TEST(RedisSpClientTest, ServiceNameAsPortIsRefusedByCommandsAndSubscription) {
  // The start itself succeeds with this address; the refusals show up only afterwards.
  auto node = startedNode("127.0.0.1:redis");
  Inbox events(*node, {kTopicNotify});
  Inbox got(*node, {"svc/a"});
  // Pub gives 1 although the send fails: the failure is told by an event alone.
  EXPECT_EQ(node->Pub("svc/a", 0, corekit::MakeArgs(std::string("x"))), 1);
  EXPECT_TRUE(Eventually(
      [&] { return events.Has("evt/notify|7|pub:svc/a, err:redis: invalid address \"127.0.0.1:redis\""); }))
      << ::testing::PrintToString(events.Lines());
  // The subscription's refusal is looked for in the status text, where the command client's was
  // looked for among the events.
  EXPECT_TRUE(Eventually([&] {
    return node->GetStatus({}).find("订阅连接失败:dial tcp 127.0.0.1:redis: invalid port") != std::string::npos;
  })) << node->GetStatus({});
  EXPECT_FALSE(node->Close());
  node->WaitDone();
}

TEST(RedisSpClientTest, PublishReachesSubscriberWithItsChannel) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  auto sub = startedNode(addr), pub = startedNode(addr, "&connrand=2");
  const std::string topic = TestKey("news/a");
  // An Inbox holds a reference to its node and unsubscribes in its destructor, so it is declared
  // after the node and goes before it.
  Inbox got(*sub, {topic}), sent(*pub, {kTopicNotifyExt});
  int64_t receivers = 0;
  // The subscription is made in the background: publish until it stands.
  ASSERT_TRUE(Eventually([&] {
    receivers = pub->Pub(topic, 0, corekit::MakeArgs(std::string("hello")));
    return got.Has(topic + "|0|hello|" + topic);
  }));
  // This 1 is no count of receivers reported by the server: Pub returns it in other tests here
  // with no server reachable.
  EXPECT_EQ(receivers, 1);
  EXPECT_TRUE(Eventually([&] { return sent.Has("evt/notifyext|9|5|hello|" + topic); }));
  // Bytes and text are the same message; anything else is not sent.
  EXPECT_EQ(pub->Pub(topic, 0, corekit::MakeArgs(corekit::Bytes(std::string("bytes")))), 1);
  ASSERT_TRUE(Eventually([&] { return got.Has(topic + "|0|bytes|" + topic); }));
  ASSERT_TRUE(Eventually([&] { return sent.Has("evt/notifyext|9|5|bytes|" + topic); }));
  // The event of the last good send has been waited for above. Without that wait it could arrive
  // after this count and look like an event of the refused calls below.
  const auto before = sent.Lines().size();
  EXPECT_EQ(pub->Pub(topic, 0, corekit::MakeArgs(int64_t{5})), -1);
  EXPECT_EQ(pub->Pub(topic, 0, {}), -1);
  EXPECT_EQ(sent.Lines().size(), before);
  EXPECT_TRUE(Eventually([&] { return pub->GetStatus({}).find("]Ping ok,ex:") != std::string::npos; }))
      << pub->GetStatus({});
  got.Leave();
  EXPECT_FALSE(sub->Close());
  sub->WaitDone();
  // Needs no polling, because WaitDone has returned and the closing text must be in place by then.
  EXPECT_NE(sub->GetStatus({}).find("]终止工作,ex:"), std::string::npos) << sub->GetStatus({});
  Inbox events(*sub, {kTopicNotify});
  // A closed node answers like one that was never started: -1, and an event with the same error
  // text.
  EXPECT_EQ(sub->Pub(topic, 0, corekit::MakeArgs(std::string("late"))), -1);
  EXPECT_TRUE(events.Has("evt/notify|7|pub:" + topic + ", err:redis is nil"));
}

TEST(RedisSpClientTest, SubscribersOfOneTopicShareOneNodeAndOnePattern) {
  // The shared address only decides whether Redis tests run at all. The messages and pattern
  // counts below belong to the server started next.
  REDIS_TEST_SERVER_OR_SKIP(shared);
  OwnRedisServer server;
  ASSERT_TRUE(server.Start());
  // The handles pick their node type by "conntype=redis", so the factory must know the name before
  // the first ReloadConfMap.
  RegisterRedisOnce();
  auto conf = [&](const std::string& topic) { return handleConf(server.Addr(), topic); };
  Taken taken;
  auto cb = [&](const std::string& who) { return taken.Callback(who); };
  auto has = [&](const std::string& line) { return taken.Has(line); };
  sputils::SpBaseSub a("a"), b("b");
  ASSERT_FALSE(a.ReloadConfMap(conf("news/a"), cb("a")));
  ASSERT_FALSE(b.ReloadConfMap(conf("news/a"), cb("b")));
  // Both handles subscribe the node's events too: those stay local.
  ASSERT_TRUE(Eventually([&] { return numPat(server.Addr()) == 1; }));

  // This configuration differs from the handles' in its topic alone. Asking for the object
  // subscribes nothing: the pattern count is still 1 below.
  auto [pubRef, err] = sputils::CheckCreateSPObjRef(conf("x"));
  ASSERT_FALSE(err);
  auto* pub = dynamic_cast<subpub::IPub*>(corekit::ObjectOf(pubRef->GetObject()));
  ASSERT_NE(pub, nullptr);  // the same node as the subscribers'
  EXPECT_EQ(pub->Pub("news/a", 0, corekit::MakeArgs(std::string("m1"))), 1);
  ASSERT_TRUE(Eventually([&] { return has("a:m1@news/a") && has("b:m1@news/a"); }));

  a.Close();
  // The count alone could be read before a removal got through to the server; that b still
  // receives m2 is what shows the pattern stands.
  EXPECT_EQ(numPat(server.Addr()), 1);
  EXPECT_EQ(pub->Pub("news/a", 0, corekit::MakeArgs(std::string("m2"))), 1);
  ASSERT_TRUE(Eventually([&] { return has("b:m2@news/a"); }));
  b.Close();
  ASSERT_TRUE(Eventually([&] { return numPat(server.Addr()) == 0; }));
  // PUBLISH replies with the number of clients that received the message, so 0 confirms from the
  // server's side that no subscription is left, although pubRef is still held.
  EXPECT_EQ(RedisClient(ClientOptions(server.Addr())).Do({"PUBLISH", "news/a", "m3"}).first.integer, 0);
  pubRef->ReleaseRef();
}

TEST(RedisSpClientTest, DeliveryResumesAfterServerRestart) {
  REDIS_TEST_SERVER_OR_SKIP(shared);
  OwnRedisServer server;
  ASSERT_TRUE(server.Start());
  utils::testing::ScopedCaptureLogger log;
  auto node = std::make_shared<RedisSpClient>("connstr=" + server.Addr());
  // Both inboxes subscribe before CheckStart, otherwise the start event, the first code expected
  // below, could be missed.
  Inbox events(*node, {kTopicNotify, kTopicNotifyExt}, "events");
  Inbox got(*node, {"t/1"});
  ASSERT_FALSE(node->CheckStart());
  // Publishes anew on each poll, since Redis keeps nothing for a pattern that is not subscribed
  // yet: a single early message would be lost and the wait would run out.
  auto deliver = [&](const std::string& msg) {
    return Eventually([&] {
      node->Pub("t/1", 0, corekit::MakeArgs(msg));
      return got.Has("t/1|0|" + msg + "|t/1");
    });
  };
  ASSERT_TRUE(deliver("before"));

  server.Kill();
  // With the server gone Pub still gives 1; the failed send follows as an event.
  EXPECT_EQ(node->Pub("t/1", 0, corekit::MakeArgs(std::string("lost"))), 1);
  EXPECT_TRUE(Eventually([&] { return events.HasPrefix("evt/notify|7|pub:t/1, err:"); }))
      << ::testing::PrintToString(events.Lines());
  ASSERT_TRUE(server.Start());
  // The pattern comes back without a new Sub.
  ASSERT_TRUE(deliver("after"));
  EXPECT_FALSE(node->Ping());
  // Started, sent, failed while down, sent again; no other event.
  EXPECT_EQ(events.Codes(), (std::vector<std::string>{"5", "9", "7", "9"}));
  // The log tells of the break, once however many dials failed, and of
  // what it cost; the command clients' failed dials, once each.
  std::vector<std::string> lines;
  for (const std::string& l : log.logger->Lines()) {
    if (!l.starts_with("redis|")) continue;
    // Keeps what follows the first "]". In a line without one, find gives npos and npos + 1 wraps
    // to 0, so the whole line is kept.
    const std::string text = l.substr(l.find(']') + 1);
    // Lines on the subscription connection are collected for the checks below; what remains must
    // be a command client's failed dial, logged with a count of 1.
    if (text.starts_with("订阅连接")) {
      lines.push_back(text);
    } else {
      EXPECT_TRUE(text.starts_with("dial " + server.Addr() + ": ") && text.ends_with("(次数:1)")) << text;
    }
  }
  // A dial fails only when one came before the server was back.
  ASSERT_TRUE(lines.size() == 2 || lines.size() == 3) << ::testing::PrintToString(lines);
  // The lines come in the order break, failed dial if there was one, recovery. The first and last
  // both name the topics whose messages are lost.
  EXPECT_EQ(lines.front(), "订阅连接断开, 恢复之前发布到[t/1]的消息将丢失(次数:1)");
  if (lines.size() == 3) {
    EXPECT_TRUE(lines[1].starts_with("订阅连接失败:dial tcp " + server.Addr() + ": ")) << lines[1];
  }
  EXPECT_TRUE(lines.back().starts_with("订阅连接已恢复, 中断")) << lines.back();
  EXPECT_TRUE(lines.back().ends_with("ms, 其间发布到[t/1]的消息已丢失(次数:1)")) << lines.back();
  EXPECT_FALSE(node->Close());
  node->WaitDone();
}

// A subscription connection that hangs without closing is found out by
// its PING, dialled again and subscribed anew; the status says so.
TEST(RedisSpClientTest, FrozenSubscriptionConnectionIsDialledAgain) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  FreezingProxy proxy(addr);
  auto node = std::make_shared<RedisSpClient>("connstr=" + proxy.Addr());
  const std::string topic = TestKey("frozen/a");
  Inbox got(*node, {topic});
  ASSERT_FALSE(node->CheckStart());
  // Publishes around the proxy, so a freeze can hold up the node's delivery but not the sending.
  RedisClient direct({addr, "", ""});
  auto deliver = [&](const std::string& msg) {
    return Eventually([&] {
      direct.Do({"PUBLISH", topic, msg});
      return got.Has(topic + "|0|" + msg + "|" + topic);
    });
  };
  ASSERT_TRUE(deliver("before"));
  EXPECT_EQ(node->GetStatus({}).find("订阅连接"), std::string::npos) << node->GetStatus({});
  // The node knows only the proxy's address, so "after" can arrive only if a connection dialled
  // later gets through the proxy.
  proxy.Freeze();
  ASSERT_TRUE(deliver("after")) << node->GetStatus({});
  const std::string st = node->GetStatus({});
  // The text gives an unanswered PING of 5000 ms as the reason for subscribing again, so this test
  // has to wait that long.
  EXPECT_NE(st.find("订阅连接无响应:PING 5000ms未回复, 已重新订阅"), std::string::npos) << st;
  EXPECT_FALSE(node->Close());
  node->WaitDone();
}

// Plugins sharing one node with overlapping topics: a topic is a Redis
// channel pattern, each gets every message its pattern matched once, and
// the hub's own wildcards mean nothing to Redis.
TEST(RedisSpClientTest, EachTopicGetsWhatItsPatternMatchedOnce) {
  REDIS_TEST_SERVER_OR_SKIP(shared);
  OwnRedisServer server;
  ASSERT_TRUE(server.Start());
  RegisterRedisOnce();
  Taken taken;
  auto lines = [&] { return taken.Sorted(); };
  struct Handle {
    const char* who;
    const char* topic;
  } handles[] = {{"glob", "src/*"}, {"exact", "src/a"}, {"one", "src/?"}, {"levels", "src/#"}, {"plus", "src/+"}};
  std::vector<std::unique_ptr<sputils::SpBaseSub>> subs;
  for (const auto& h : handles) {
    subs.push_back(std::make_unique<sputils::SpBaseSub>(h.who));
    ASSERT_FALSE(subs.back()->ReloadConfMap(handleConf(server.Addr(), h.topic), taken.Callback(h.who)));
  }
  // Each message below is sent just once, so all five distinct patterns must stand first; one
  // still missing would lose its messages for good.
  ASSERT_TRUE(Eventually([&] { return numPat(server.Addr()) == 5; }));
  RedisClient pub({server.Addr(), "", ""});
  const std::pair<const char*, const char*> sent[] = {{"src/a", "m1"}, {"src/bc", "m2"}, {"src/b", "m3"}};
  for (const auto& [channel, message] : sent) ASSERT_FALSE(pub.Do({"PUBLISH", channel, message}).second);
  ASSERT_TRUE(Eventually([&] { return lines().size() >= 6; })) << ::testing::PrintToString(lines());
  EXPECT_EQ(lines(), (std::vector<std::string>{"exact:m1@src/a", "glob:m1@src/a", "glob:m2@src/bc", "glob:m3@src/b",
                                               "one:m1@src/a", "one:m3@src/b"}));
  for (auto& s : subs) s->Close();
}

}  // namespace
}  // namespace redis
