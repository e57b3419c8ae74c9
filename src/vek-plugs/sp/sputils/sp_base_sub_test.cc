/*
 * Drives SpBaseSub through reloads, publishes and closes against the registered test nodes, and
 * compares what the callback heard with what the handle reports. Most checks reach behind the
 * handle: Newest() fetches the node the last reload bound, and the test publishes on that node's
 * hub directly. A node pointer kept across a rebind shows that the old object no longer reaches
 * the callback. The last test runs a callback and a reload on separate threads and orders them
 * with gates.
 */
#include "vek-plugs/sp/sputils/sp_base_sub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "corekit/format.h"
#include "corekit/io_errors.h"
#include "corekit/sys_logger.h"
#include "corekit/values.h"
#include "corekit/tasks/test_waits.h"
#include "vek-plugs/sp/sputils/sp_testing.h"

namespace sputils {
namespace {

using testing::Newest;
using testing::TestNode;

// What a callback was handed: "topic:<first argument>".
class Heard {
 public:
  // The callback keeps a bare pointer to this object, so a Heard must outlive each handle it is
  // given to. In the fixture it does: the handles are locals of the test body. Publishing with no
  // arguments records "topic:" with nothing after the colon.
  subpub::SubCallback Callback() {
    return [this](const std::string&, const std::string& topic, const corekit::Args& args) {
      std::lock_guard lock(mu);
      lines.push_back(topic + ":" + (args.empty() ? "" : corekit::FormatValue(args[0])));
      return true;
    };
  }
  // Hands over the lines and empties the list, so each expectation sees only what arrived since
  // the previous Take.
  std::vector<std::string> Take() {
    std::lock_guard lock(mu);
    return std::exchange(lines, {});
  }

 private:
  std::mutex mu;
  std::vector<std::string> lines;
};

// The digits after the last dash, so a prefix may contain dashes itself: "p1-sub-12" gives 12.
int64_t SessionNumber(const std::string& sid) { return std::stoll(sid.substr(sid.rfind('-') + 1)); }

class SpBaseSubTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::RegisterTestNodes(); }
  Heard heard;
};

// Follows one handle through bind, unchanged text, changed text and close. The configuration text
// has its keys in ascending order, which is why the reordered string further down counts as the
// same one.
TEST_F(SpBaseSubTest, BindsOnceAndRebindsOnlyOnAChangedText) {
  SpBaseSub h("p1");
  ASSERT_FALSE(h.ReloadConfString("conntype=testnode&addr=rebind-a&topic=t1", heard.Callback()));
  auto a = Newest();
  const std::string sid = h.GetSubSessionID();
  EXPECT_TRUE(std::regex_match(sid, std::regex("p1-sub-[0-9]+")));
  EXPECT_EQ(h.GetDefaultTopic(), "t1");
  EXPECT_EQ(h.ConfString(), "addr=rebind-a;conntype=testnode;topic=t1");
  EXPECT_EQ(a->starts.load(), 1);
  a->hub.Pub("t1", 0, corekit::MakeArgs(kMsgData, corekit::Bytes(std::string("x"))));
  a->hub.Pub(kTopicNotify, 0, corekit::MakeArgs(kMsgConnected));
  // Each line is the topic and the message kind: kMsgData prints as 0, kMsgConnected as 2. The
  // notify line appears because "evt" is missing from the text and so defaults to 1.
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"t1:0", "evt/notify:2"}));

  // The same keys and values in another order: nothing happens.
  ASSERT_FALSE(h.ReloadConfString("topic=t1&conntype=testnode&addr=rebind-a", heard.Callback()));
  EXPECT_EQ(Newest(), a);
  EXPECT_EQ(h.GetSubSessionID(), sid);

  ASSERT_FALSE(h.ReloadConfString("conntype=testnode&addr=rebind-b&topic=t1", heard.Callback()));
  auto b = Newest();
  ASSERT_NE(b, a);
  // Unbinding cleared the old session id, so the new binding drew a later number from the
  // process-wide counter. Only the order is checked, not the distance.
  EXPECT_GT(SessionNumber(h.GetSubSessionID()), SessionNumber(sid));
  a->hub.Pub("t1", 0, corekit::MakeArgs(kMsgData, corekit::Bytes(std::string("old"))));
  b->hub.Pub("t1", 0, corekit::MakeArgs(kMsgData, corekit::Bytes(std::string("new"))));
  // One line although both nodes published: "old" went to a node on which the handle's
  // subscriptions had already been withdrawn.
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"t1:0"}));
  // Nobody else held the first object: its last release closed it.
  EXPECT_TRUE(tasks::Eventually([&] { return a->closed.load(); }));

  EXPECT_FALSE(h.Close());
  b->hub.Pub("t1", 0, corekit::MakeArgs(kMsgData, corekit::Bytes(std::string("after"))));
  EXPECT_TRUE(heard.Take().empty());
  EXPECT_EQ(h.GetSubSessionID(), "");
  // The first Close cleared the session id, and a handle without one answers with the closed-pipe
  // error.
  EXPECT_EQ(h.Close(), corekit::ErrClosedPipe);
}

// Each row adds to the same base text and counts the subscriptions on the node's hub. An empty
// "topic" falls back to DATA, and "evt=x" is no number, so it reads as the default 1 and keeps the
// event topics.
TEST_F(SpBaseSubTest, EvtAndTopicChooseTheSubscriptions) {
  struct Row {
    const char* extra;
    int64_t evtSessions;
    const char* dataTopic;
  } rows[] = {
      {"", 1, "DATA"},
      {"&topic=", 1, "DATA"},
      {"&evt=0", 0, "DATA"},
      {"&evt=x&topic=t9", 1, "t9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extra);
    SpBaseSub h("p2");
    ASSERT_FALSE(h.ReloadConfString(std::string("conntype=testnode&addr=topics") + row.extra, heard.Callback()));
    auto n = Newest();
    EXPECT_EQ(h.GetDefaultTopic(), row.dataTopic);
    EXPECT_EQ(n->hub.GetChannelSessionCount(row.dataTopic), 1);
    for (const char* evt : {kTopicNotifyExt, kTopicExchange}) {
      EXPECT_EQ(n->hub.GetChannelSessionCount(evt), row.evtSessions) << evt;
    }
    // Besides the callback, the watch that takes failures to the owner's page.
    EXPECT_EQ(n->hub.GetChannelSessionCount(kTopicNotify), row.evtSessions + 1);
    h.Close();
  }
}

TEST_F(SpBaseSubTest, CreationFailureIsLoggedKeptAndNotRetried) {
  std::vector<std::string> logged;
  std::mutex mu;
  // The sink refers to locals of this test, so the old one has to be put back before they go out
  // of scope.
  corekit::LogOutputFn old = corekit::ConfigLogOutputFunc(
      [&](int64_t, corekit::LogLevel lvl, std::string_view, std::string_view text) {
        std::lock_guard lock(mu);
        logged.push_back(std::to_string(lvl) + ":" + std::string(text));
      });
  SpBaseSub h("p3");
  EXPECT_EQ(h.ExecuteAction(1, {}).second.Error(), "invalid object");
  EXPECT_EQ(h.Close(), corekit::ErrClosedPipe);

  corekit::Error err = h.ReloadConfString("conntype=nosuch&pass=secret", heard.Callback());
  EXPECT_EQ(err.Error(), "[sp.nosuch]未注册创建方法");
  EXPECT_TRUE(std::regex_match(h.GetStepMsg(), std::regex(R"(\[[-0-9]+ [:0-9]+\]checkSub->AddSession:-1, err:\[sp\.nosuch\]未注册创建方法)")))
      << h.GetStepMsg();
  EXPECT_EQ(h.StatusText(), "conntype=nosuch;pass=****, step:" + h.GetStepMsg());
  EXPECT_EQ(h.GetStatus({}), h.StatusText());
  EXPECT_EQ(h.Pub("DATA", 0, {}), -1);
  // The same keys in another order give the stored text, so the reload returns no error without
  // trying again. The single logged line below confirms that there was no second attempt.
  EXPECT_FALSE(h.ReloadConfString("pass=secret&conntype=nosuch", heard.Callback()));
  corekit::ConfigLogOutputFunc(old);
  EXPECT_EQ(logged, (std::vector<std::string>{"3:创建插件异常:[sp.nosuch]未注册创建方法"}));
  // Failed, yet holding a session id: Close succeeds.
  EXPECT_FALSE(h.Close());
}

// Checks the forwarding calls on a node that can do everything, then on one that can only be
// subscribed to.
TEST_F(SpBaseSubTest, BoundHandleForwardsToTheObject) {
  SpBaseSub h("p4");
  ASSERT_FALSE(h.ReloadConfString("conntype=testnode&addr=fwd", heard.Callback()));
  auto n = Newest();
  EXPECT_EQ(h.StatusText(), "node:fwd");
  EXPECT_EQ(h.Pub("to", 0, corekit::MakeArgs(corekit::Bytes(std::string("b")))), 1);
  ASSERT_EQ(n->Taken().size(), 1u);
  EXPECT_EQ(n->Taken()[0].topic, "to");
  auto [v, err] = h.ExecuteAction(4, {});
  EXPECT_FALSE(err);
  EXPECT_EQ(std::any_cast<int64_t>(v), 40);
  // A step that ends right after ":2" means CheckStart returned no error; otherwise a suffix would
  // follow.
  EXPECT_TRUE(std::regex_search(h.GetStepMsg(), std::regex(R"(checkSub->AddSession:2$)")));
  h.Close();

  // No start capability and no Pub.
  ASSERT_FALSE(h.ReloadConfString("conntype=testsubonly&addr=plain", heard.Callback()));
  // Lacking a start is no failure of the bind: the reload succeeds and only the step text mentions
  // it.
  EXPECT_TRUE(h.GetStepMsg().ends_with("checkSub->AddSession:2, checkstart unsupoort!")) << h.GetStepMsg();
  EXPECT_EQ(h.Pub("to", 0, {}), -1);
  EXPECT_EQ(h.ExecuteAction(1, {}).second, corekit::ErrUnsupported);
  h.Close();
}

// The callback is held at a gate while another thread reloads the handle, then publishes through
// that handle. It would hang if Pub waited for the reload, because the reload is itself waiting
// for this callback to end.
TEST_F(SpBaseSubTest, CallbackPublishesThroughTheHandleWhileAReloadWaitsForIt) {
  SpBaseSub h("p5");
  tasks::Gate inside, release;
  std::atomic<bool> reloaded{false};
  std::atomic<int64_t> pubResult{0};
  // Starts as true, so the check below fails unless the callback really got past its Pub while the
  // reload was still running.
  std::atomic<bool> reloadedWhenPubReturned{true};
  auto cb = [&](const std::string&, const std::string& topic, const corekit::Args&) {
    if (topic != "DATA") return false;
    inside.Open();
    release.Pass();
    pubResult = h.Pub("echo", 0, corekit::MakeArgs(corekit::Bytes(std::string("e"))));
    reloadedWhenPubReturned = reloaded.load();
    return true;
  };
  ASSERT_FALSE(h.ReloadConfString("conntype=testnode&addr=deadlock-a", cb));
  auto a = Newest();
  // Needs a thread of its own, since Pub on the hub stays inside the callback until the release
  // gate opens.
  std::thread publisher([&] { a->hub.Pub("DATA", 0, corekit::MakeArgs(kMsgData, corekit::Bytes(std::string("d")))); });
  inside.Pass();
  std::thread reloader([&] {
    h.ReloadConfString("conntype=testnode&addr=deadlock-b", cb);
    reloaded = true;
  });
  // The reload has taken the old binding out and waits for the callback.
  ASSERT_TRUE(
      tasks::Eventually([&] { return h.GetStepMsg().find("closeSub->DelSession:0") != std::string::npos; }));
  // Opened only after the step ":0" of the unbinding was seen. That step is written after the
  // binding was taken out, which makes the -1 below certain and not a matter of timing.
  release.Open();
  publisher.join();
  reloader.join();
  EXPECT_FALSE(reloadedWhenPubReturned.load());
  EXPECT_EQ(pubResult.load(), -1);  // the old binding was already out
  EXPECT_NE(Newest(), a);
  // The handle is declared before the gates and so destroyed after them; closing here withdraws
  // the callback while everything it refers to still exists.
  h.Close();
}

}  // namespace
}  // namespace sputils
