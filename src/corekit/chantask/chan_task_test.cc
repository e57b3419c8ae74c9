#include "corekit/chantask/chan_task.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corekit/catch_panic.h"
#include "corekit/tasks/test_waits.h"

namespace chantask {
namespace {

using tasks::Gate;
using tasks::Eventually;

TEST(ChanTaskHubTest, UsersShareOneChannelUntilTheLastRelease) {
  ChanTaskHub hub;
  auto [a, n1] = hub.CheckGetChanTask("x", 8);
  auto [b, n2] = hub.CheckGetChanTask("x", 99);
  EXPECT_EQ(a, b);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 2);
  EXPECT_FALSE(hub.ReleaseChanTask("unknown"));
  EXPECT_FALSE(hub.ReleaseChanTask("x"));
  EXPECT_FALSE(a->IsTerminated());
  EXPECT_TRUE(hub.ReleaseChanTask("x"));
  EXPECT_TRUE(a->IsTerminated());
  auto [c, n3] = hub.CheckGetChanTask("x", 8);
  EXPECT_NE(c, a);
  EXPECT_EQ(n3, 1);
  EXPECT_TRUE(hub.ReleaseChanTask("x"));
}

TEST(ChanTaskHubTest, StatusDetailsListsPendingOrAllByName) {
  Gate gate;  // outlives the channels, whose worker waits on it
  ChanTaskHub hub;
  hub.CheckGetChanTask("b", 4);
  hub.CheckGetChanTask("b", 4);
  auto [a, n] = hub.CheckGetChanTask("a", 4);
  EXPECT_EQ(hub.StatusDetails(0), "");
  EXPECT_EQ(hub.StatusDetails(1), "a(1) 0-0=0\nb(2) 0-0=0");
  ASSERT_FALSE(a->PushTask([&](const corekit::Args&) { gate.Pass(); }));
  ASSERT_FALSE(a->PushTask([](const corekit::Args&) {}));
  ASSERT_TRUE(Eventually([&] { return a->popcnt.load() == 1; }));
  EXPECT_EQ(hub.StatusDetails(0), "a(1) 2-1=1");
  gate.Open();
  a->Stop();
}

TEST(ChanTaskTest, ItemsRunOneAtATimeInQueueOrder) {
  ChanTaskHub hub;
  auto [ch, n] = hub.CheckGetChanTask("serial", 1024);
  constexpr int kThreads = 4, kEach = 500;
  std::atomic<int> inFlight{0}, ran{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::vector<int64_t>> seen(kThreads);  // worker thread only
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t) {
    pushers.emplace_back([&, t] {
      for (int64_t i = 0; i < kEach; ++i) {
        ASSERT_FALSE(ch->PushTask(
            [&](const corekit::Args& args) {
              if (inFlight.fetch_add(1) != 0) overlapped = true;
              seen[std::any_cast<int64_t>(args.at(0))].push_back(std::any_cast<int64_t>(args.at(1)));
              inFlight.fetch_sub(1);
              ran.fetch_add(1);
            },
            t, i));
      }
    });
  }
  for (auto& p : pushers) p.join();
  ASSERT_TRUE(Eventually([&] { return ran.load() == kThreads * kEach; }));
  EXPECT_FALSE(overlapped.load());
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t{kEach});
    for (int64_t i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
  }
  EXPECT_EQ(ch->StatusString(), "2000-2000=0, fail:0");
}

TEST(ChanTaskTest, StuckWorkerFillsTheQueueThenPushesTimeOut) {
  Gate gate;
  auto ch = NewChanTask(32);
  ch->start();
  ASSERT_FALSE(ch->PushTask([&](const corekit::Args&) { gate.Pass(); }));
  ASSERT_TRUE(Eventually([&] { return ch->popcnt.load() == 1; }));
  for (int i = 0; i < 32; ++i) ASSERT_FALSE(ch->PushTask([](const corekit::Args&) {})) << i;
  corekit::Error err = ch->PushTask([](const corekit::Args&) {});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "ChanTask->PushTask timeout");
  EXPECT_EQ(ch->StatusString(), "33-1=32, fail:1");
  EXPECT_EQ(ch->Remain(), 32);
  gate.Open();
  ch->Stop();
  EXPECT_EQ(ch->Remain(), 0);
}

TEST(ChanTaskTest, LastReleaseRunsQueuedWorkAndRefusesLaterPushes) {
  corekit::SetPanicHook([](const corekit::Panic&, const corekit::Args&) {});
  Gate gate;
  std::atomic<int> ran{0};
  ChanTaskHub hub;
  auto [ch, n] = hub.CheckGetChanTask("q", 8);
  ASSERT_FALSE(ch->PushTask([&](const corekit::Args&) { gate.Pass(); }));
  ASSERT_FALSE(ch->PushTask([](const corekit::Args&) { throw corekit::Panic("item"); }));
  ASSERT_FALSE(ch->PushTask([&](const corekit::Args&) { ran++; }));
  EXPECT_TRUE(hub.ReleaseChanTask("q"));  // returns without waiting for the work
  EXPECT_EQ(ch->PushTask([&](const corekit::Args&) { ran++; }).Error(), "ChanTask->PushTask timeout");
  gate.Open();
  ch->Stop();
  EXPECT_EQ(ran.load(), 1) << "items after a failing one still run";
  corekit::SetPanicHook(nullptr);
}

}  // namespace
}  // namespace chantask
