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

TEST(FanoutTest, FramesReachTheRoversOfEveryShardWholeAndInOrder) {
  auto fan = std::make_shared<Fanout>();  // outlives the engine's hooks
  Engine e;
  e.caster->OnNtripAccept = [&](const ClientPtr& c, const HeadPtr&, std::string_view) { fan->Add(c); };
  e.caster->OnNtripClose = [&](const ClientPtr& c) { fan->Remove(c); };
  e.Start();
  // Five shards: one served by the sender, four on the keyed workers.
  const size_t n = Fanout::kInlineRovers + 10;
  std::vector<std::unique_ptr<Peer>> rovers;
  for (size_t i = 0; i < n; i++) {
    rovers.push_back(std::make_unique<Peer>(e.port));
    ASSERT_TRUE(rovers.back()->Send(RoverHead("MP")));
  }
  ASSERT_TRUE(Eventually([&] { return fan->Size() == n; }));
  const std::string frames = StationCapture();
  size_t sent = 0;
  for (size_t at = 0; at < frames.size(); at += 1200, sent++) {
    EXPECT_EQ(fan->Send(corekit::Bytes(frames.substr(at, 1200))), n);
  }
  for (size_t i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(rovers[i]->Recv(frames.size()) == frames);
  }
  rovers.resize(5);
  ASSERT_TRUE(Eventually([&] { return fan->Size() == 5; }));
  EXPECT_EQ(fan->Send(corekit::Bytes(std::string("end"))), 5u);
  for (auto& r : rovers) EXPECT_EQ(r->Recv(3), "end");
}

TEST(FanoutTest, AShardBackOnTheSendersThreadGetsNoFrameBeforeTheWorkersOnes) {
  // Over kInlineRovers the shards after the first go to the workers; once
  // rovers leave, the sender serves them itself, which must wait for the
  // frames the workers still hold.
  auto fan = std::make_shared<Fanout>();
  std::mutex mu;
  std::vector<ClientPtr> clients;  // guarded by mu
  Engine e;
  e.caster->OnNtripAccept = [&](const ClientPtr& c, const HeadPtr&, std::string_view) {
    fan->Add(c);
    std::lock_guard lock(mu);
    clients.push_back(c);
  };
  e.caster->OnNtripClose = [&](const ClientPtr& c) { fan->Remove(c); };
  e.Start();
  const size_t n = Fanout::kInlineRovers + 20;
  std::vector<std::unique_ptr<Peer>> rovers;
  for (size_t i = 0; i < n; i++) {
    rovers.push_back(std::make_unique<Peer>(e.port));
    ASSERT_TRUE(rovers.back()->Send(RoverHead("MP")));
  }
  ASSERT_TRUE(Eventually([&] { return fan->Size() == n; }));
  const std::string frames = StationCapture();
  const size_t half = frames.size() / 2;
  for (size_t at = 0; at < half; at += 600) fan->Send(corekit::Bytes(frames.substr(at, std::min<size_t>(600, half - at))));
  {
    std::lock_guard lock(mu);
    for (size_t i = 0; i < 40; i++) fan->Remove(clients[i]);
  }
  ASSERT_EQ(fan->Size(), n - 40);
  for (size_t at = half; at < frames.size(); at += 600) fan->Send(corekit::Bytes(frames.substr(at, 600)));
  std::set<std::string> gone;
  {
    std::lock_guard lock(mu);
    for (size_t i = 0; i < 40; i++) gone.insert(clients[i]->RemoteAddr());
  }
  for (size_t i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    if (gone.count(rovers[i]->LocalAddr())) {
      EXPECT_TRUE(rovers[i]->Recv(half) == frames.substr(0, half));
    } else {
      EXPECT_TRUE(rovers[i]->Recv(frames.size()) == frames);
    }
  }
  std::lock_guard lock(mu);
  clients.clear();  // the engine waits for every client to end
}

}  // namespace
}  // namespace ntripcaster
