#include "vek-plugs/sp/redis/pattern_subscription.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "hux/goutils/hnet/net_testing.h"

namespace redis {
namespace {

// Peers that take the connection and then fail it: the subscription dials
// again after growing pauses (at least 0.5 s, then 1 s), never in a loop.
TEST(PatternSubscription, APeerThatFailsTheConnectionIsRedialledAfterGrowingPauses) {
  struct Row {
    const char* name;
    std::string answer;  // sent once the subscription's command came; empty: close at once
  } rows[] = {
      {"accepts and closes", ""},
      {"answers garbage", "!garbage\r\n"},
      {"answers, then drops", "*3\r\n$10\r\npsubscribe\r\n$1\r\na\r\n:1\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hnet::TestListener peer;
    ASSERT_FALSE(peer.Addr().empty());
    ClientOptions o;
    o.addr = peer.Addr();
    PatternSubscription sub(o);
    sub.PSubscribe("a");
    std::thread run([&] { sub.Run([](const std::string&, const std::string&, const corekit::Bytes&) {}); });
    std::vector<std::chrono::steady_clock::time_point> dials;
    for (int i = 0; i < 3; i++) {
      auto conn = peer.Accept();
      ASSERT_TRUE(conn->ok()) << "dial " << i;
      dials.push_back(std::chrono::steady_clock::now());
      if (row.answer.empty()) continue;
      EXPECT_FALSE(conn->Recv(1).empty()) << "the subscription's command";
      EXPECT_TRUE(conn->Send(row.answer));
      if (row.answer.starts_with("!")) {
        EXPECT_TRUE(conn->PeerClosed()) << "garbage ends the connection";
      }
    }
    EXPECT_GE(dials[2] - dials[0], std::chrono::milliseconds(1500));
    sub.Close();
    run.join();
  }
}

}  // namespace
}  // namespace redis
