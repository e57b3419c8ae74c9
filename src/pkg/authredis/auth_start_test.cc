// The account plugin's configuration against a Redis that misbehaves: it
// returns whatever the server does, and the failure reaches the message
// page.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "corekit/tasks/test_waits.h"
#include "pkg/authredis/auth_testing.h"
#include "vek-plugs/sp/redis/fake_redis_testing.h"

namespace authredis {
namespace {

using fake_redis::FakeRedis;
using fake_redis::Misbehaviour;

using testing::MessagesText;

TEST(AuthStartTest, ConfigurationNeverWaitsForRedis) {
  struct Row {
    Misbehaviour how;
    std::string settings;  // beside the address
    std::string shown;     // on the message page
  } rows[] = {
      // A command timeout longer than any test: only starting in the
      // background lets the configuration return.
      {Misbehaviour::kTrickle, "&command-timeout-ms=600000", ""},
      {Misbehaviour::kTrickle, "", "err:redis: deadline exceeded"},
      {Misbehaviour::kHugeArray, "&reply-max-elements=1000", "err:redis: reply of more than 1000 elements"},
      {Misbehaviour::kGarbage, "", "err:redis: protocol error"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(fake_redis::NameOf(row.how) + row.settings);
    auto peer = std::make_unique<FakeRedis>(row.how);
    std::shared_ptr<VrsAuthRedisPlg> p;
    std::atomic<bool> configured{false};
    const std::string id = "auth-start-" + std::to_string(n++);
    std::thread loader([&, id] {
      p = testing::MakeAuthPlg(id, peer->Addr() + row.settings, "start:", "/" + id);
      configured.store(true);
    });
    EXPECT_TRUE(tasks::Eventually([&] { return configured.load(); }));
    // Whatever happened, the peer's end lets a stuck configuration go.
    if (!configured.load()) peer.reset();
    loader.join();
    ASSERT_TRUE(p);
    if (!row.shown.empty()) {
      EXPECT_TRUE(tasks::Eventually([&] { return MessagesText(*p).find(row.shown) != std::string::npos; }))
          << MessagesText(*p);
    }
    peer.reset();
    p->Close();
  }
}

}  // namespace
}  // namespace authredis
