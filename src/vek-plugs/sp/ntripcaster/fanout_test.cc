#include "vek-plugs/sp/ntripcaster/fanout.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>

#include <map>
#include <memory>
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
  // Three shards: one served by the sender, two on the keyed workers.
  const size_t n = 2 * Fanout::kShardRovers + 10;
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

}  // namespace
}  // namespace ntripcaster
