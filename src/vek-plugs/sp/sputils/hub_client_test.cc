#include "vek-plugs/sp/sputils/hub_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/tasks/test_waits.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace sputils {
namespace {

// A broker that records requests and can hold the worker inside one.
class FakeClient : public HubClient {
 public:
  explicit FakeClient(Rules r = {}) : HubClient(r) {}
  ~FakeClient() override { Close(); }
  corekit::Error CheckStart() override {
    std::unique_lock g(startlk);
    startWorker();
    startedflag.store(1);
    return {};
  }
  corekit::Error Close() override {
    {
      std::unique_lock g(startlk);
      startedflag.store(0);
      stopWorker();
    }
    joinWorker();
    return {};
  }
  int64_t Pub(const std::string&, int64_t, const corekit::Args&) override { return -1; }
  std::string GetStatus(const corekit::Args&) override { return StatusText(); }
  std::any ConvertArgs(int64_t, const corekit::StrMap&) override { return {}; }
  void Connected() {
    reset4Connected();
    pushcmd({kCmdTableCheck, {}});
  }
  std::vector<std::string> Requests() {
    std::lock_guard g(mu);
    return requests;
  }

  tasks::Gate* hold = nullptr;
  std::atomic<int> entered{0};
  std::atomic<bool> refuse{false};
  // Runs once, on the worker, once the broker has taken a subscribe.
  std::function<void()> afterSubscribe;

 private:
  corekit::Error subscribeAtBroker(std::vector<suboption>& lst) override {
    entered++;
    if (hold) hold->Pass();
    {
      std::lock_guard g(mu);
      for (auto& e : lst) requests.push_back("sub " + e.topic);
    }
    if (auto then = std::exchange(afterSubscribe, nullptr)) then();
    return refuse ? corekit::NewError("refused") : corekit::Error();
  }
  corekit::Error unsubscribeAtBroker(const std::vector<std::string>& topics) override {
    std::lock_guard g(mu);
    for (auto& t : topics) requests.push_back("unsub " + t);
    return {};
  }
  std::mutex mu;
  std::vector<std::string> requests;  // guarded by mu
};

subpub::SubCallback none() {
  return [](const std::string&, const std::string&, const corekit::Args&) { return true; };
}

size_t count(const std::vector<std::string>& v, const std::string& s) { return std::count(v.begin(), v.end(), s); }

TEST(HubClient, OnlyTheFirstAndLastLocalSubscriberReachTheBroker) {
  FakeClient c;
  c.CheckStart();
  c.Sub("a", "t/+", none());
  c.Sub("b", "t/+", none());
  c.Sub("a", "evt/x", none());
  ASSERT_TRUE(tasks::Eventually([&] { return count(c.Requests(), "sub t/+") == 1; }));
  EXPECT_TRUE(c.Unsub("a", "t/+"));
  EXPECT_TRUE(c.Unsub("b", "t/+"));
  EXPECT_TRUE(c.Unsub("x", "never"));
  ASSERT_TRUE(tasks::Eventually([&] { return c.TopicL() == 0; }));
  EXPECT_EQ(c.Requests(), (std::vector<std::string>{"sub t/+", "unsub t/+"}));
}

TEST(HubClient, NewConnectionSubscribesTheTableAgainAndFailuresStayPending) {
  FakeClient c;
  c.CheckStart();
  c.refuse = true;
  c.Sub("a", "p", none());
  ASSERT_TRUE(tasks::Eventually([&] { return count(c.Requests(), "sub p") == 1; }));
  c.refuse = false;
  c.Connected();
  ASSERT_TRUE(tasks::Eventually([&] { return count(c.Requests(), "sub p") == 2; }));
  c.Connected();  // subscribed entries are pending again on a new session
  EXPECT_TRUE(tasks::Eventually([&] { return count(c.Requests(), "sub p") == 3; }));
}

// The connection drops and comes back while a subscribe is under way:
// what the old session took does not count for the new one.
TEST(HubClient, AConnectionThatComesUpDuringASubscribeIsSubscribedToo) {
  FakeClient c;
  c.afterSubscribe = [&c] { c.Connected(); };
  c.CheckStart();
  c.Sub("a", "p", none());
  EXPECT_TRUE(tasks::Eventually([&] { return count(c.Requests(), "sub p") == 2; }));
}

TEST(HubClient, CloseEndsTheWorkerEvenWithAFullQueue) {
  tasks::Gate gate;
  FakeClient c;
  c.hold = &gate;
  c.CheckStart();
  c.Sub("a", "first", none());
  // The worker is held in the first request; 8 more fill its queue.
  ASSERT_TRUE(tasks::Eventually([&] { return c.entered == 1; }));
  for (int i = 0; i < 12; i++) c.Sub("a", "t" + std::to_string(i), none());
  tasks::BlockingCall closing([&] { c.Close(); });
  EXPECT_TRUE(closing.Blocked());  // waits for the request in progress
  gate.Open();
  closing.Join();
  c.WaitDone();  // the worker has ended
  EXPECT_EQ(c.StatusText().substr(c.StatusText().find(']') + 1), "终止工作");
}

// The events of a finished request reach subscribers who may at once
// subscribe again on the same node.
TEST(HubClient, SubscriberMaySubscribeFromItsSubscribeEvents) {
  for (const char* event : {"first sub succ", "first unsub succ"}) {
    FakeClient c;
    c.CheckStart();
    c.Sub("watch", kTopicNotify, [&c, event](const std::string&, const std::string&, const corekit::Args& args) {
      const auto* text = args.size() > 1 ? std::any_cast<std::string>(&args[1]) : nullptr;
      if (text && *text == event) c.Sub("again", "second", none());
      return true;
    });
    c.Sub("a", "first", none());
    if (std::string(event).find("unsub") != std::string::npos) {
      ASSERT_TRUE(tasks::Eventually([&] { return count(c.Requests(), "sub first") == 1; }));
      c.Unsub("a", "first");
    }
    EXPECT_TRUE(tasks::Eventually([&] { return count(c.Requests(), "sub second") == 1; })) << event;
  }
}

}  // namespace
}  // namespace sputils
