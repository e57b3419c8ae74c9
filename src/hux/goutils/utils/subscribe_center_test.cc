#include "hux/goutils/utils/subscribe_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/clock.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

// A subscriber that records what it gets and answers accepted.
class Recorder {
 public:
  SubscribeCallBack Cb(bool setStop = false) {
    return [this, setStop](const std::any&, const std::string& channel, const std::any& id, const std::any& data,
                           const std::any&, bool& stop) {
      std::lock_guard lock(mu_);
      seen_.push_back(corekit::FormatValue(id) + "@" + channel + "=" + corekit::FormatValue(data));
      if (setStop) stop = true;
      return true;
    };
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> seen_;
};

TEST(SubscribeCenterTest, SubscribingAgainReplacesAndHooksSeeTheCounts) {
  auto c = NewSubscribeCenter();
  std::vector<std::string> hooks;
  c->OnSubChannel = [&](const std::string& ch, int64_t n) { hooks.push_back("+" + ch + corekit::Sprintf("%d", n)); };
  c->OnUnSubChannel = [&](const std::string& ch, int64_t n) { hooks.push_back("-" + ch + corekit::Sprintf("%d", n)); };
  Recorder first, second;
  c->SubscribeChannel("c", std::string("s"), first.Cb());
  c->SubscribeChannel("c", std::string("s"), second.Cb());
  c->SubscribeAllChannel(int64_t{9}, second.Cb());
  EXPECT_EQ(c->ChannelSubscribeCount("c"), 1);
  EXPECT_EQ(c->DispatchData("c", std::any(), int64_t{1}, std::any()), 2);
  EXPECT_TRUE(first.Seen().empty());
  EXPECT_EQ(second.Seen(), (std::vector<std::string>{"9@c=1", "s@c=1"}));  // all-topics first

  EXPECT_FALSE(c->UnsubscribeChannel("c", std::string("nobody")));
  EXPECT_FALSE(c->UnsubscribeChannel("none", std::string("s")));
  EXPECT_EQ(c->UnsubscribeChannelV0("none", std::string("s")), -1);
  EXPECT_TRUE(c->UnsubscribeChannel("c", std::string("s")));
  EXPECT_TRUE(c->UnSubscribeAllChannel(int64_t{9}));
  EXPECT_EQ(hooks, (std::vector<std::string>{"+c1", "+c1", "+*1", "-c0", "-*0"}));
  EXPECT_EQ(c->ChannelCountEx(), (std::pair<int64_t, int64_t>{1, 0}));  // empty channels stay
}

TEST(SubscribeCenterTest, PublishingOnAnUnknownChannelReachesOnlyAllTopics) {
  auto c = NewSubscribeCenter();
  Recorder all;
  c->SubscribeAllChannel(std::string("all"), all.Cb());
  EXPECT_EQ(c->DispatchSimple("nobody", std::string("x")), 1);
  EXPECT_EQ(c->ChannelCount(), 0);
  EXPECT_EQ(all.Seen(), std::vector<std::string>{"all@nobody=x"});
}

TEST(SubscribeCenterTest, StopFlagEndsOnlyTheChannelsOwnSubscribers) {
  auto c = NewSubscribeCenter();
  Recorder r;
  c->SubscribeAllChannel(std::string("all1"), r.Cb(true));
  c->SubscribeAllChannel(std::string("all2"), r.Cb());
  EXPECT_EQ(c->DispatchSimple("c", int64_t{0}), 1);  // no channel yet
  c->SubscribeChannel("c", std::string("a"), r.Cb(true));
  c->SubscribeChannel("c", std::string("b"), r.Cb());
  EXPECT_EQ(c->DispatchSimple("c", int64_t{5}), 2);
  EXPECT_EQ(r.Seen(), (std::vector<std::string>{"all1@c=0", "all1@c=5", "a@c=5"}));

  c->OnFilter = [](const std::any&, const std::string&, const std::any& id, const std::any&, const std::any&, bool&) {
    return std::any_cast<std::string>(id) != "a";
  };
  EXPECT_EQ(c->DispatchSimple("c", int64_t{6}), 2);  // all1 (stops), then b
}

TEST(SubscribeCenterTest, SerialisedChannelRefusesAPublicationWhileItDispatches) {
  corekit::ScopedTestClock clock;
  auto c = NewSubscribeCenter();
  int64_t inner = 0, late = 0;
  std::string warning;
  c->SubscribeChannel("c", std::string("s"),
                      [&](const std::any&, const std::string&, const std::any&, const std::any& data, const std::any&,
                          bool&) {
                        if (std::any_cast<int64_t>(data) != 1) return true;
                        inner = c->DispatchSimple("c", int64_t{2});
                        clock.Advance(11 * corekit::Second);
                        testing::internal::CaptureStderr();
                        late = c->DispatchSimple("c", int64_t{3});
                        warning = testing::internal::GetCapturedStderr();
                        return true;
                      });
  EXPECT_EQ(c->DispatchSimple("c", int64_t{1}), 1);
  EXPECT_EQ(inner, -1);
  EXPECT_EQ(late, -1);
  EXPECT_EQ(warning.rfind("[SubscribeCenter][", 0), 0u) << warning;
  EXPECT_NE(warning.find("][警告]通道[c]逻辑执行堵塞, lastdispinfo:["), std::string::npos) << warning;

  c->ConfigDispMode(2);  // marked: concurrent dispatches are not refused
  inner = 0;
  EXPECT_EQ(c->DispatchSimple("c", int64_t{1}), 1);
  EXPECT_EQ(inner, 1);
}

// Another thread's publication waits for the running dispatch instead of
// being dropped; only a dispatch stalled past 10 s makes it give up. A step
// of the wall clock is no stall.
TEST(SubscribeCenterTest, SerialisedChannelHoldsAnotherThreadsPublicationUntilItsTurn) {
  for (bool stalled : {false, true}) {
    SCOPED_TRACE(stalled ? "stalled" : "running, the wall clock stepped");
    corekit::ScopedTestClock clock;
    auto c = NewSubscribeCenter();
    Gate gate;
    std::atomic<bool> entered{false};
    std::mutex mu;
    std::vector<int64_t> got;
    c->SubscribeChannel("c", std::string("s"),
                        [&](const std::any&, const std::string&, const std::any&, const std::any& data,
                            const std::any&, bool&) {
                          int64_t v = std::any_cast<int64_t>(data);
                          if (v == 1) {
                            entered = true;
                            gate.Pass();
                          }
                          std::lock_guard lock(mu);
                          got.push_back(v);
                          return true;
                        });
    int64_t first = 0, second = 0;
    std::string warning;
    BlockingCall a([&] { first = c->DispatchSimple("c", int64_t{1}); });
    ASSERT_TRUE(Eventually([&] { return entered.load(); }));
    BlockingCall b([&] { second = c->DispatchSimple("c", int64_t{2}); });
    ASSERT_TRUE(b.Blocked()) << "waits for the running dispatch";
    if (stalled) {
      testing::internal::CaptureStderr();
      clock.Advance(11 * corekit::Second);
      b.Join();
      warning = testing::internal::GetCapturedStderr();
    } else {
      clock.Set(corekit::Now().Add(3600 * corekit::Second));
      // The waiter looks again every 100 ms: several looks, and it stays.
      EXPECT_FALSE(Eventually([&] { return b.Returned(); }, std::chrono::milliseconds(1000))) << "gave up";
    }
    gate.Open();
    a.Join();
    b.Join();
    EXPECT_EQ(first, 1);
    if (stalled) {
      EXPECT_EQ(second, -1);
      EXPECT_NE(warning.find("][警告]通道[c]逻辑执行堵塞, lastdispinfo:["), std::string::npos) << warning;
      EXPECT_EQ(got, (std::vector<int64_t>{1}));
    } else {
      EXPECT_EQ(second, 1);
      EXPECT_EQ(got, (std::vector<int64_t>{1, 2}));
    }
  }
}

// Publications racing on a channel idle past the stall limit each wait
// their turn: none measures the dispatch that just took the channel by the
// start of the one before the idle spell.
TEST(SubscribeCenterTest, RacingPublicationsAfterAnIdleSpellAreAllDelivered) {
  corekit::ScopedTestClock clock;
  auto c = NewSubscribeCenter();
  std::atomic<int64_t> delivered{0};
  c->SubscribeChannel("c", std::string("s"),
                      [&](const std::any&, const std::string&, const std::any&, const std::any&, const std::any&,
                          bool&) {
                        delivered++;
                        return true;
                      });
  constexpr int kThreads = 4;
  constexpr int kRounds = 3000;
  std::barrier sync(kThreads + 1);
  std::atomic<int64_t> refused{0};
  testing::internal::CaptureStderr();
  std::vector<std::thread> publishers;
  for (int t = 0; t < kThreads; t++) {
    publishers.emplace_back([&] {
      for (int r = 0; r < kRounds; r++) {
        sync.arrive_and_wait();
        if (c->DispatchSimple("c", int64_t{r}) != 1) refused++;
        sync.arrive_and_wait();
      }
    });
  }
  for (int r = 0; r < kRounds; r++) {
    clock.Advance(11 * corekit::Second);
    sync.arrive_and_wait();
    sync.arrive_and_wait();
  }
  for (auto& t : publishers) t.join();
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(delivered.load(), int64_t{kThreads} * kRounds);
  EXPECT_EQ(warnings.find("逻辑执行堵塞"), std::string::npos) << warnings.substr(0, 300);
}

TEST(SubscribeCenterTest, AsynchronousDeliveryKeepsEachSubscribersOrder) {
  auto c = NewSubscribeCenter();
  c->CreateSingleTask();
  c->InnerTask()->ConfigWorkType(2);
  c->ConfigInnerTask(4, 8, 4096);
  c->ConfigASyncDispatch(true).ConfigDispMode(1);
  std::mutex mu;
  std::map<std::string, std::vector<int64_t>> seen;
  std::atomic<int> n{0};
  auto cb = [&](const std::any&, const std::string&, const std::any& id, const std::any& data, const std::any&,
                bool&) {
    std::lock_guard lock(mu);
    seen[std::any_cast<std::string>(id)].push_back(std::any_cast<int64_t>(data));
    n++;
    return true;
  };
  c->SubscribeChannel("c1", std::string("s1"), cb);
  c->SubscribeChannel("c2", std::string("s1"), cb);  // one subscriber on two channels
  c->SubscribeChannel("c1", std::string("s2"), cb);
  c->SubscribeAllChannel(std::string("s3"), cb);
  constexpr int64_t kN = 400;
  for (int64_t i = 0; i < kN; i++) {
    EXPECT_EQ(c->DispatchSimple(i % 2 == 0 ? "c1" : "c2", i), i % 2 == 0 ? 3 : 2);
  }
  ASSERT_TRUE(Eventually([&] { return n == kN * 2 + kN / 2; }));
  std::vector<int64_t> all, even;
  for (int64_t i = 0; i < kN; i++) {
    all.push_back(i);
    if (i % 2 == 0) even.push_back(i);
  }
  std::lock_guard lock(mu);
  EXPECT_EQ(seen["s1"], all);
  EXPECT_EQ(seen["s2"], even);
  EXPECT_EQ(seen["s3"], all);
  EXPECT_NE(c->StatusString().rfind("task status:\r\n状态:开启\r\n", 0), std::string::npos);
  c->ConfigASyncDispatch(false);
  EXPECT_TRUE(c->InnerTask()->IsTerminated());
}

TEST(SubscribeCenterTest, FailedHandOverIsCountedAndDescribed) {
  auto c = NewSubscribeCenter();
  c->Id = "hub";
  c->CreateSingleTask();
  c->InnerTask()->ConfigWorkType(2);
  c->ConfigInnerTask(2, 4, 1);
  c->ConfigASyncDispatch(true);
  Gate gate;
  std::atomic<bool> in{false};
  c->SubscribeChannel("c", std::string("slow"),
                      [&](const std::any&, const std::string&, const std::any&, const std::any&, const std::any&,
                          bool&) {
                        in = true;
                        gate.Pass();
                        return true;
                      });
  EXPECT_EQ(c->DispatchSimple("c", int64_t{1}), 1);
  ASSERT_TRUE(Eventually([&] { return in.load(); }));
  EXPECT_EQ(c->DispatchSimple("c", int64_t{2}), 1);  // queued
  EXPECT_EQ(c->DispatchSimple("c", corekit::Bytes(std::string("\x01\xab", 2))), 0);
  std::string status = c->StatusSimple();
  EXPECT_NE(status.find("[hub]压入订阅者[slow](channelid:c, data:01AB), 处理任务队列时异常:队列[slow]超过堆积数量[1]！\n"),
            std::string::npos)
      << status;
  EXPECT_NE(c->ChannelStatusString("c").find("fail:\t1\r\n"), std::string::npos);

  std::vector<std::string> failed;
  c->OnPushFail = [&](const std::any&, const std::string& ch, const std::any& id, const std::any&, const std::any&) {
    failed.push_back(ch + "/" + std::any_cast<std::string>(id));
  };
  EXPECT_EQ(c->DispatchSimple("c", int64_t{4}), 0);
  EXPECT_EQ(failed, std::vector<std::string>{"c/slow"});
  gate.Open();
  c->ConfigASyncDispatch(false);
}

TEST(SubscribeCenterTest, ReportsAndTheDefaultCentre) {
  auto c = NewSubscribeCenter();
  EXPECT_EQ(c->ChannelDetails(0), "");
  EXPECT_EQ(c->StatusSimple(), "channel total/live(sub > 0):0/0");
  c->SubscribeChannel("b", std::string("s"), Recorder().Cb());
  c->UnsubscribeChannel("b", std::string("s"));
  c->SubscribeChannel("a", std::string("s"), [](const std::any&, const std::string&, const std::any&,
                                                const std::any&, const std::any&, bool&) { return true; });
  EXPECT_EQ(c->ChannelStatusString("a"),
            "id:\ta\r\nsub-n:\t1\r\npush:\t0(s) 0\r\npop:\t0(s) 0\r\nfail:\t0\r\nlastdisp_t:\t\r\nlastdisp_str:\t\r\n");
  EXPECT_EQ(c->ChannelStatusString("none"), "");
  EXPECT_EQ(c->ChannelDetails(0), c->ChannelStatusString("a") + "\r\n");  // the one with subscribers
  EXPECT_EQ(c->LatestChannel(corekit::Second), "channel num:2\r\nlatestChannel:\r\na[], sub:1\r\n");
  c->DispatchSimple("b", int64_t{1});
  EXPECT_EQ(c->GetChannelIDListEx(corekit::Minute), std::vector<std::string>{"b"});
  EXPECT_EQ(c->StatusString(), "channel num:2\r\n阻塞的分发通道:\r\n");
  EXPECT_EQ(c->String().rfind("SubscribeCenter-0x", 0), 0u);
  EXPECT_EQ(c->InnerTask(), DefaultWorkers());

  ASSERT_TRUE(CheckDefaultSubscribeCenter());
  EXPECT_EQ(&DefaultSubscribeCenter(), &DefaultSubscribeCenter());
  EXPECT_FALSE(DefaultSubscribeCenter()->asynExec.load());
  auto* probed = dynamic_cast<IUnSubscribe*>(static_cast<corekit::Object*>(DefaultSubscribeCenter().get()));
  EXPECT_NE(probed, nullptr);
}

}  // namespace
}  // namespace utils
