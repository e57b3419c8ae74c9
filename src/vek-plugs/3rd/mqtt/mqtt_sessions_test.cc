#include "vek-plugs/3rd/mqtt/mqtt_sessions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corekit/factory/factory.h"
#include "corekit/io_errors.h"
#include "corekit/subpub/subchannel.h"
#include "vek-plugs/3rd/mqtt/mqtt_testing.h"
#include "vek-plugs/3rd/mqtt/register.h"

namespace mqtt {
namespace {

using testing::RawClient;
using testing::Recorder;

// Sessions made through the factory, reporting to one hub.
struct Creator {
  Creator() : hub(subpub::NewSubchannel()) { Register(); }
  std::shared_ptr<tcpsubpub::TcpSession> Make(const std::string& type, const std::string& id, corekit::StrMap conf) {
    hub->Sub("rec", id, rec.Fn());
    auto [obj, err] = factory::CreateInstance(type, corekit::MakeArgs(id, std::move(conf), corekit::ObjectPtr(hub)));
    EXPECT_FALSE(err) << err.Error();
    return std::dynamic_pointer_cast<tcpsubpub::TcpSession>(std::any_cast<corekit::ObjectPtr>(obj));
  }
  std::shared_ptr<subpub::Subchannel> hub;
  Recorder rec;
};

TEST(MqttSessions, SubSessionsShareOneClientAndTheLastOneTakesTheFilterAlong) {
  QUORIN_NEED_MQTT(addr);
  Creator c;
  corekit::StrMap conf{{"connstr", "tcp://" + addr}, {"topic", "ms/+"}, {"pubque", "mqtt-sessions-test"}};
  auto a = c.Make("sub.mqtt", "a", conf);
  auto b = c.Make("sub.mqtt", "b", conf);
  a->Start();
  b->Start();
  ASSERT_TRUE(c.rec.Wait("a:2"));
  ASSERT_TRUE(c.rec.Wait("b:2"));
  auto ref = OperatorStore().CheckGetRef(SubOperatorKey(conf));
  auto opera = OperatorOf(ref);
  ASSERT_TRUE(tasks::Eventually([&] { return opera->GetStatus({}).find("]订阅完成, 主题数量:") != std::string::npos; }))
      << opera->GetStatus({});

  // The filter went to the broker with the connection's pass over the list,
  // or with the session's own subscribe if that came after the pass began:
  // nothing tells the test which, so it publishes until both sessions hear.
  auto other = RawClient(addr, 4);
  ASSERT_TRUE(other);
  bool heard = false;
  for (int i = 0; i < 300 && !heard; i++) {
    EXPECT_FALSE(other->Publish("ms/x", "one", 0, false, std::nullopt, 5 * corekit::Second));
    heard = tasks::Eventually([&] { return c.rec.Count("a:11|ms/x|b:one") > 0 && c.rec.Count("b:11|ms/x|b:one") > 0; },
                              std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(heard);

  EXPECT_FALSE(a->Close());
  EXPECT_EQ(a->Close(), corekit::ErrClosedPipe);
  EXPECT_TRUE(c.rec.Wait("a:9"));
  EXPECT_FALSE(other->Publish("ms/x", "two", 0, false, std::nullopt, 5 * corekit::Second));
  EXPECT_TRUE(c.rec.Wait("b:11|ms/x|b:two"));
  EXPECT_EQ(c.rec.Count("a:11|ms/x|b:two"), 0u);
  EXPECT_FALSE(b->Close());
  EXPECT_TRUE(opera->GetStatus({}).ends_with("sublst-n:1"));
  OperatorStore().ReleaseRef(ref);
  other->Close(0);
}

TEST(MqttSessions, PubSessionPutsPrefixAndSuffixAroundTheTopic) {
  QUORIN_NEED_MQTT(addr);
  auto watcher = RawClient(addr, 4);
  ASSERT_TRUE(watcher);
  Recorder seen;
  auto fn = seen.Fn();
  watcher->OnMessage = [&](const Message& m) { fn("w", m.topic, corekit::MakeArgs(m.payload)); };
  ASSERT_FALSE(watcher->Subscribe({{"mp/#", 0}}, 5 * corekit::Second));

  Creator c;
  struct Row {
    const char* name;
    corekit::StrMap extra;
    std::string want;
  };
  const Row rows[] = {
      {"prefix and suffix", {{"pubtopicprefix", "mp/"}, {"pubtopicsuffix", "/x"}}, "mp/t/x"},
      {"fixed topic", {{"pubtopicprefix", "mp/"}, {"pubtopicsuffix", "/x"}, {"pubtopic", "p"}}, "mp/p/x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    corekit::StrMap conf = r.extra;
    conf["connstr"] = "tcp://" + addr;
    auto s = c.Make("pub.mqtt", r.name, conf);
    auto* pub = dynamic_cast<subpub::IPub*>(s.get());
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->Pub("t", 0, corekit::MakeArgs(std::string("early"))), 0);  // before Start
    s->Start();
    EXPECT_TRUE(c.rec.Wait(std::string(r.name) + ":2"));
    // The first publishes may find the client still connecting.
    EXPECT_TRUE(tasks::Eventually([&] { return pub->Pub("t", 0, corekit::MakeArgs(std::string("v"))) == 1; }));
    EXPECT_TRUE(seen.Wait(r.want + ":b:v"));
    EXPECT_TRUE(c.rec.Wait(std::string(r.name) + ":4|b:v"));
    EXPECT_EQ(pub->Pub("t", 0, corekit::MakeArgs(int64_t{1})), 0);
    EXPECT_EQ(c.rec.Count(std::string(r.name) + ":21|err:参数不是[]byte类型"), 1u);
    EXPECT_FALSE(s->Close());
    EXPECT_EQ(pub->Pub("t", 0, corekit::MakeArgs(std::string("late"))), 0);
  }
  watcher->Close(0);
}

TEST(MqttSessions, RefusedFilterIsRetriedWithoutHoldingTheOperatorAndEndsWithTheConnection) {
  auto broker = std::make_unique<testing::RefusingBroker>();
  Creator c;
  corekit::StrMap conf{{"connstr", "tcp://" + broker->Addr()}, {"topic", "refused/x"}};
  auto ref = OperatorStore().CheckGetRef(SubOperatorKey(conf));
  auto opera = OperatorOf(ref);
  opera->RetryPause.store(20 * corekit::Millisecond);
  auto s = c.Make("sub.mqtt", "s", conf);
  s->Start();
  ASSERT_TRUE(c.rec.Wait("s:2"));  // recorded; the run subscribes it
  ASSERT_TRUE(tasks::Eventually([&] { return opera->GetStatus({}).find("正在进行订阅主题:refused/x, 1/1") != std::string::npos; }));

  // While the run retries, the operator still takes other sessions.
  corekit::StrMap second = conf;
  second["topic"] = "other/y";
  auto s2 = c.Make("sub.mqtt", "s2", second);
  tasks::BlockingCall start([&] { s2->Start(); });
  start.Join();
  EXPECT_TRUE(c.rec.CountPrefix("s2:") > 0);

  // The connection gone, the run ends; closing does not wait for it.
  broker.reset();
  EXPECT_TRUE(tasks::Eventually([&] { return opera->GetStatus({}).find("connectstatus:0") != std::string::npos; }));
  EXPECT_FALSE(s->Close());
  EXPECT_FALSE(s2->Close());
  OperatorStore().ReleaseRef(ref);
}

TEST(MqttSessions, SubscriptionsAreRenewedAfterTheBrokerRestarts) {
  testing::OwnBroker broker;
  ASSERT_TRUE(broker.started);
  Creator c;
  auto s = c.Make("sub.mqtt", "s", {{"connstr", "tcp://" + broker.Addr()}, {"topic", "rs/#"}});
  s->Start();
  ASSERT_TRUE(c.rec.Wait("s:2"));
  auto pubOnce = [&](const std::string& text) {
    auto other = RawClient(broker.Addr(), 4);
    ASSERT_TRUE(other);
    // The run of a new connection may still be subscribing.
    EXPECT_TRUE(tasks::Eventually([&] {
      other->Publish("rs/a", text, 0, false, std::nullopt, 5 * corekit::Second);
      return c.rec.Count("s:11|rs/a|b:" + text) > 0;
    }));
    other->Close(0);
  };
  pubOnce("before");
  broker.Kill();
  ASSERT_TRUE(broker.Start());
  pubOnce("after");
  EXPECT_FALSE(s->Close());
}

TEST(MqttSessions, KeyTextsKeepEveryValueWhole) {
  corekit::StrMap tricky{{"connstr", "tcp://h:1"}, {"user", "u&pubque=q"}, {"pass", "p%26"}};
  corekit::StrMap plain{{"connstr", "tcp://h:1"}, {"user", "u"}, {"pubque", "q"}};
  EXPECT_NE(SubOperatorKey(tricky), SubOperatorKey(plain));
  corekit::StrMap back;
  back.URLFormDecode(SubOperatorKey(tricky));
  EXPECT_EQ(back["user"], "u&pubque=q");
  EXPECT_EQ(back["pass"], "p%26");
  EXPECT_EQ(back["pubque"], "");
}

TEST(MqttSessions, SubSessionWithoutTopicReportsIt) {
  Creator c;
  auto s = c.Make("sub.mqtt", "s", {{"connstr", "tcp://127.0.0.1:1"}});
  s->Start();
  EXPECT_EQ(c.rec.Count("s:10|err:未指定订阅主题(topic)"), 1u);
  EXPECT_FALSE(s->Close());
  EXPECT_EQ(c.rec.Count("s:9"), 1u);
}

}  // namespace
}  // namespace mqtt
