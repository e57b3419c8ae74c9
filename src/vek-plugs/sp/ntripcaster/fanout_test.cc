#include "vek-plugs/sp/ntripcaster/fanout.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corekit/tasks/test_waits.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/tcpnode/lane.h"

namespace ntripcaster {
namespace {

using namespace testing;  // the package's test helpers

// An engine whose rovers join the fanout (and leave it when they end),
// with n rovers connected.
struct FanoutRig {
  std::shared_ptr<Fanout> fan;  // outlives the engine's hooks
  std::mutex mu;
  std::vector<ClientPtr> clients;  // guarded by mu; in the order accepted
  Engine e;
  std::vector<std::unique_ptr<Peer>> rovers;

  FanoutRig(size_t inlineRovers, size_t n, FanoutSenders* senders = nullptr)
      : fan(std::make_shared<Fanout>(inlineRovers, 0, senders)) {
    e.caster->OnNtripAccept = [this](const ClientPtr& c, const HeadPtr&, std::string_view) {
      fan->Add(c);
      std::lock_guard lock(mu);
      clients.push_back(c);
    };
    e.caster->OnNtripClose = [this](const ClientPtr& c) { fan->Remove(c); };
    e.Start();
    for (size_t i = 0; i < n; i++) {
      rovers.push_back(std::make_unique<Peer>(e.port));
      EXPECT_TRUE(rovers.back()->Send(RoverHead("MP")));
    }
    EXPECT_TRUE(Eventually([&] { return fan->Size() == n; }));
  }
  ~FanoutRig() {
    rovers.clear();
    std::lock_guard lock(mu);
    clients.clear();  // the engine waits for every client to end
  }
};

TEST(FanoutTest, ShardsGiveEveryCoreAShareAtLightLoadAndComeInEvenRoundsOfLargeOnesAtHeavyLoad) {
  const struct {
    size_t total, cores, want;
  } rows[] = {
      {1, 15, Fanout::kMinShardRovers},  {100, 15, Fanout::kMinShardRovers}, {121, 15, 9},
      {1000, 15, 67},                    {1000, 8, 125},                     {3840, 15, Fanout::kShardRovers},
      {3841, 15, 129},                   {5000, 15, 167},                    {18000, 15, 240},
      {18000, 1, 254},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Fanout(Fanout::kInlineRovers, row.cores).ShardRovers(row.total), row.want)
        << row.total << " rovers on " << row.cores << " cores";
  }
}

TEST(FanoutTest, FramesReachTheRoversOfEveryShardWholeAndInOrder) {
  // Shards served by the sender and on the keyed workers, or all by the
  // sender.
  const size_t n = 2 * Fanout::kShardRovers + 10;
  for (size_t inlineRovers : {size_t{0}, n}) {
    SCOPED_TRACE(inlineRovers);
    FanoutRig rig(inlineRovers, n);
    const std::string frames = StationCapture();
    ASSERT_GT(frames.size(), 4096u);
    for (size_t at = 0; at < frames.size(); at += 1200) {
      EXPECT_EQ(rig.fan->Send(corekit::Bytes(frames.substr(at, 1200))), n);
    }
    for (size_t i = 0; i < n; i++) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(rig.rovers[i]->Recv(frames.size()) == frames);
    }
    rig.rovers.resize(5);
    ASSERT_TRUE(Eventually([&] { return rig.fan->Size() == 5; }));
    EXPECT_EQ(rig.fan->Send(corekit::Bytes(std::string("end"))), 5u);
    for (auto& r : rig.rovers) EXPECT_EQ(r->Recv(3), "end");
  }
}

TEST(FanoutTest, RoversJoiningAndLeavingWhileFramesGoOutLeaveEveryOtherRoverItsFrames) {
  // Joins and leaves change a shard's list while senders queue on it.
  const size_t steady = 3 * Fanout::kMinShardRovers, churning = 3 * Fanout::kMinShardRovers;
  FanoutRig rig(0, steady + churning);
  std::vector<ClientPtr> churn;
  std::set<std::string> steadyPeers;
  {
    std::lock_guard lock(rig.mu);
    ASSERT_EQ(rig.clients.size(), steady + churning);
    churn.assign(rig.clients.begin() + static_cast<std::ptrdiff_t>(steady), rig.clients.end());
    for (size_t i = 0; i < steady; i++) steadyPeers.insert(rig.clients[i]->RemoteAddr());
  }
  std::atomic<bool> done{false};
  std::thread churner([&] {
    while (!done.load()) {
      for (const ClientPtr& c : churn) rig.fan->Remove(c);
      for (const ClientPtr& c : churn) rig.fan->Add(c);
    }
  });
  const std::string frames = StationCapture();
  for (size_t at = 0; at < frames.size(); at += 300) rig.fan->Send(corekit::Bytes(frames.substr(at, 300)));
  done = true;
  churner.join();
  size_t checked = 0;
  for (auto& peer : rig.rovers) {
    if (!steadyPeers.count(peer->LocalAddr())) continue;
    SCOPED_TRACE(peer->LocalAddr());
    EXPECT_TRUE(peer->Recv(frames.size()) == frames);
    checked++;
  }
  EXPECT_EQ(checked, steady);
}

TEST(FanoutTest, AShardBackOnTheCallersThreadGetsNoFrameBeforeTheSendersOnes) {
  // Over the inline limit the shards go to the senders; once rovers leave,
  // the caller serves them itself, which must wait for the frames the
  // senders still hold (many small ones, so that some are).
  const size_t n = 2 * Fanout::kShardRovers + 40;
  FanoutRig rig(2 * Fanout::kShardRovers + 8, n);
  const std::string frames = StationCapture();
  ASSERT_GT(frames.size(), 4096u);
  const size_t half = frames.size() / 2;
  for (size_t at = 0; at < half; at += 100) {
    rig.fan->Send(corekit::Bytes(frames.substr(at, std::min<size_t>(100, half - at))));
  }
  std::set<std::string> gone;
  {
    std::lock_guard lock(rig.mu);
    for (size_t i = 0; i < 40; i++) {
      rig.fan->Remove(rig.clients[i]);
      gone.insert(rig.clients[i]->RemoteAddr());
    }
  }
  for (size_t at = half; at < frames.size(); at += 100) rig.fan->Send(corekit::Bytes(frames.substr(at, 100)));
  for (size_t i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    if (gone.count(rig.rovers[i]->LocalAddr())) {
      EXPECT_TRUE(rig.rovers[i]->Recv(half) == frames.substr(0, half));
    } else {
      EXPECT_TRUE(rig.rovers[i]->Recv(frames.size()) == frames);
    }
  }
}

// A frame sent from a worker's lane reaches one shard on that thread while
// every sender is still busy; sent from any other thread, none.
TEST(FanoutTest, SentFromALaneOneShardIsServedOnItsThread) {
  FanoutSenders senders(1);
  tasks::Gate busy;
  std::atomic<bool> held{false};
  ASSERT_TRUE(senders.Post(0, [&] {
    held = true;
    busy.Pass();
  }));
  ASSERT_TRUE(Eventually([&] { return held.load(); }));
  const size_t n = 3 * Fanout::kMinShardRovers;
  FanoutRig rig(0, n, &senders);
  auto lane = std::make_shared<tcpnode::Lane>(1 << 20);
  lane->Post([&] { rig.fan->Send(corekit::Bytes(std::string("lane"))); });
  ASSERT_TRUE(Eventually([&] { return lane->Drained(); }));
  rig.fan->Send(corekit::Bytes(std::string("here")));
  size_t served = 0;
  {
    std::lock_guard lock(rig.mu);
    for (const ClientPtr& c : rig.clients) served += c->OutBytes() + c->GetPendingBytesSize() > 0;
  }
  EXPECT_EQ(served, rig.fan->ShardRovers(n));
  busy.Open();
  for (auto& r : rig.rovers) EXPECT_EQ(r->Recv(8), "lanehere");
}

}  // namespace
}  // namespace ntripcaster
