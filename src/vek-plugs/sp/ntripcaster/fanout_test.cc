#include "vek-plugs/sp/ntripcaster/fanout.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vek-plugs/sp/ntripcaster/caster_testing.h"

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

  FanoutRig(size_t inlineRovers, size_t n) : fan(std::make_shared<Fanout>(inlineRovers)) {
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

TEST(FanoutTest, AShardBackOnTheSendersThreadGetsNoFrameBeforeTheWorkersOnes) {
  // Over the inline limit the shards after the first go to the workers;
  // once rovers leave, the sender serves them itself, which must wait for
  // the frames the workers still hold (many small ones, so that some are).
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

}  // namespace
}  // namespace ntripcaster
