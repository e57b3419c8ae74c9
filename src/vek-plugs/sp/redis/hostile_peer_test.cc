// Every user of Redis in this package against a peer that misbehaves:
// each fails with the reason, within its deadline, and holds no more of
// the peer's reply than its bounds.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "vek-plugs/sp/redis/client_settings.h"
#include "vek-plugs/sp/redis/fake_redis_testing.h"
#include "vek-plugs/sp/redis/redis_operator.h"
#include "vek-plugs/sp/redis/redis_sp_client.h"
#include "vek-plugs/sp/redis/redis_testing.h"

namespace redis {
namespace {

using fake_redis::FakeRedis;
using fake_redis::Misbehaviour;
using tasks::Eventually;

// Tight bounds through the settings text, as an operator writes them.
const std::string kTight = "&reply-max-bytes=65536&reply-max-elements=1000&reply-max-depth=3&command-timeout-ms=500";

ClientOptions tightOptions(const std::string& addr) {
  corekit::StrMap m;
  m.URLFormDecode("addr=" + addr + kTight);
  return OptionsOf(m, "addr");
}

struct Row {
  Misbehaviour how;
  std::string commandError;  // what a command fails with
  std::string subscription;  // what the node's status says of its subscription
};

const Row kRows[] = {
    {Misbehaviour::kHugeArray, "redis: reply of more than 1000 elements",
     "订阅连接回复无效:redis: reply of more than 1000 elements"},
    {Misbehaviour::kHugeBulk, "redis: reply of more than 65536 bytes",
     "订阅连接回复无效:redis: reply of more than 65536 bytes"},
    {Misbehaviour::kDeep, "redis: reply nested deeper than 3", "订阅连接回复无效:redis: reply nested deeper than 3"},
    // Its long string, no answer a subscription gets, comes whole once a
    // PING waits unread beside it.
    {Misbehaviour::kTrickle, "redis: deadline exceeded", "订阅连接回复无效:redis: unexpected reply to the subscription"},
    {Misbehaviour::kGarbage, "redis: protocol error: Protocol error, got \"H\" as reply type byte",
     "订阅连接回复无效:redis: protocol error: Protocol error, got \"H\" as reply type byte"},
};

TEST(HostilePeerTest, CommandsFailWithTheReasonWithinTheirDeadline) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(fake_redis::NameOf(row.how));
    FakeRedis peer(row.how);
    auto client = std::make_shared<RedisClient>(tightOptions(peer.Addr()));
    // No deadline of the caller's own: the client's command timeout holds.
    EXPECT_EQ(client->Do({"GET", "k"}).second.Error(), row.commandError);
    RedisOperator op(client);
    EXPECT_EQ(op.Ping().Error(), row.commandError);
    // The connection that failed is not used again, and the next command
    // fails at once with its reason instead of dialling.
    EXPECT_EQ(peer.Accepted(), 1);
  }
}

// Commands in a tight loop through ten seconds against a peer that drops,
// garbles or trickles every connection: a few dials, each after a longer
// pause, and every command fails with the reason.
TEST(HostilePeerTest, CommandsRedialOnlyAfterGrowingPauses) {
  struct Row {
    Misbehaviour how;
    std::string err;
  } rows[] = {
      {Misbehaviour::kDrop, "EOF"},
      {Misbehaviour::kGarbage, kRows[4].commandError},
      {Misbehaviour::kTrickle, "redis: deadline exceeded"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(fake_redis::NameOf(row.how));
    corekit::ScopedTestClock clock;
    FakeRedis peer(row.how, 1);
    RedisClient client(tightOptions(peer.Addr()));
    for (int tenth = 0; tenth < 100; tenth++) {
      EXPECT_EQ(client.Do({"GET", "k"}).second.Error(), row.err);
      clock.Advance(100 * corekit::Millisecond);
    }
    EXPECT_GE(peer.Accepted(), 3) << "it dials again";
    EXPECT_LE(peer.Accepted(), 5);
  }
}

TEST(HostilePeerTest, NodeReportsFailedPublishAndLostSubscription) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(fake_redis::NameOf(row.how));
    FakeRedis peer(row.how);
    auto node = std::make_shared<RedisSpClient>("connstr=" + peer.Addr() + kTight);
    ASSERT_FALSE(node->CheckStart());
    Inbox events(*node, {sputils::kTopicNotify});
    EXPECT_EQ(node->Pub("t", 0, corekit::MakeArgs(std::string("x"))), 1);
    EXPECT_TRUE(Eventually([&] { return events.Has("evt/notify|7|pub:t, err:" + row.commandError); }))
        << ::testing::PrintToString(events.Lines());
    Inbox got(*node, {"t/*"});
    EXPECT_TRUE(Eventually([&] { return node->GetStatus({}).find(row.subscription) != std::string::npos; }))
        << node->GetStatus({});
    got.Leave();
    events.Leave();
    EXPECT_FALSE(node->Close());
    node->WaitDone();
  }
}

// A peer that answers +OK to everything is no Redis: its PING is a
// failure, and its subscription is dropped and dialled again.
TEST(HostilePeerTest, RepliesOfTheWrongKindAreFailures) {
  FakeRedis peer(Misbehaviour::kAlwaysOk);
  RedisOperator op(std::make_shared<RedisClient>(tightOptions(peer.Addr())));
  EXPECT_EQ(op.Ping().Error(), "redis: unexpected reply to PING");
  auto node = std::make_shared<RedisSpClient>("connstr=" + peer.Addr() + kTight);
  ASSERT_FALSE(node->CheckStart());
  Inbox got(*node, {"t/*"});
  const std::string says = "订阅连接回复无效:redis: unexpected reply to the subscription";
  EXPECT_TRUE(Eventually([&] { return node->GetStatus({}).find(says) != std::string::npos; })) << node->GetStatus({});
  got.Leave();
  EXPECT_FALSE(node->Close());
  node->WaitDone();
}

}  // namespace
}  // namespace redis

namespace redis {
namespace {

// The thread that feeds a publisher (a caster's stream) never waits for a
// server that trickles: past the queue's bound messages are dropped and
// counted.
TEST(HostilePeerTest, PublisherNeverHoldsItsFeedBehindRedis) {
  FakeRedis peer(Misbehaviour::kTrickle);
  auto node = std::make_shared<RedisSpClient>("connstr=" + peer.Addr() + "&pub-queue-bytes=100");
  ASSERT_FALSE(node->CheckStart());
  Inbox events(*node, {sputils::kTopicNotify});
  int64_t queued = 0, dropped = 0;
  for (int i = 0; i < 50; i++) {
    const int64_t n = node->Pub("t", 0, corekit::MakeArgs(std::string("0123456789")));
    queued += n == 1;
    dropped += n == 0;
  }
  EXPECT_GT(queued, 0);
  EXPECT_GT(dropped, 0);
  EXPECT_TRUE(events.Has("evt/notify|7|pub:t, err:发布队列已满"));
  EXPECT_NE(node->GetStatus({}).find(", 发布丢弃:" + std::to_string(dropped)), std::string::npos) << node->GetStatus({});
  events.Leave();
  EXPECT_FALSE(node->Close());
  node->WaitDone();
}

}  // namespace
}  // namespace redis
