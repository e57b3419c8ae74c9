// quorin with plugins whose Redis misbehaves (a hostile or trickling
// server), each followed in the list by a plugin of no concern: the
// process stays up within its memory, the later plugin loads, the failure
// reaches the page, and SIGTERM still ends the process.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>

#include "quorin_testing.h"
#include "vek-plugs/sp/redis/fake_redis_testing.h"

namespace {

using namespace quorin_testing;
using fake_redis::FakeRedis;
using fake_redis::Misbehaviour;

// Far below what an unbounded reader takes from the peer (it streams up to
// 32 MiB of array elements, each a reply object of its own), far above
// what a plugin's start costs.
constexpr long kMaxGrowthKiB = 150 * 1024;
// Bounds of the connection text, as an operator would set them.
const std::string kBounds = "&reply-max-bytes=1048576&reply-max-elements=10000";

struct Row {
  const char* type;
  Misbehaviour how;
  std::string shown;  // on the message page of the plugin; "" when it shows none
};

std::string pluginOf(const Row& row, const std::string& addr) {
  if (std::string(row.type) == "corsauth.redis") {
    return R"({"id":"p","type":"corsauth.redis","conf":{"redisConf":"addr=)" + addr + kBounds +
           R"(","redisKeyPrefix":"hostile:","api-prefix":"/hostile"}})";
  }
  if (std::string(row.type) == "plgs.subpubnode") {
    // A node copying a Redis subscription nowhere: the subscription is all.
    return R"({"id":"p","type":"plgs.subpubnode","conf":{"subconf":"conntype=redis&connstr=)" + addr + kBounds +
           R"(&topic=t/*","pubconf":"conntype=redis&connstr=)" + addr + kBounds + R"(&topic=out"}})";
  }
  // The plugins of their own settings, with the default bounds.
  return R"({"id":"p","type":")" + std::string(row.type) + R"(","conf":{"addr":")" + addr +
         R"(","sub-channels":"t/*"}})";
}

class HostileRedisTest : public QuorinHost {};

TEST_F(HostileRedisTest, PluginsOfAHostileRedisHoldNothingElseUp) {
  const Row rows[] = {
      {"corsauth.redis", Misbehaviour::kTrickle, "redis: deadline exceeded"},
      {"corsauth.redis", Misbehaviour::kHugeArray, "redis: reply of more than 10000 elements"},
      {"corsauth.redis", Misbehaviour::kHugeBulk, "redis: reply of more than 1048576 bytes"},
      {"corsauth.redis", Misbehaviour::kGarbage, "redis: protocol error"},
      {"plgs.subpubnode", Misbehaviour::kHugeArray, ""},
      {"plgs.subpubnode", Misbehaviour::kHugeBulk, ""},
      {"wredis.ex", Misbehaviour::kHugeArray, ""},
      {"wredis.sub", Misbehaviour::kHugeArray, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.type) + " / " + fake_redis::NameOf(row.how));
    FakeRedis peer(row.how);
    const std::string hello = R"({"id":"first","type":"plg.hello","conf":{}})";
    writeList("[" + hello + "]");
    start();
    ASSERT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/first/status").body == "hello world"; }));
    const long before = rssKiB();
    // The list read again: the plugin of the hostile server, then one more.
    writeList("[" + hello + "," + pluginOf(row, peer.Addr()) + R"(,{"id":"later","type":"plg.hello","conf":{}}])");
    EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/later/status").body == "hello world"; }))
        << output();
    if (!row.shown.empty()) {
      EXPECT_TRUE(eventually([&] {
        return httpDo(port, "GET", "/plug/p/status?type=98&n=100&searchval=").body.find(row.shown) !=
               std::string::npos;
      })) << httpDo(port, "GET", "/plug/p/status?type=98&n=100&searchval=").body;
    }
    if (row.how != Misbehaviour::kTrickle) {
      // What the peer sent has arrived, taken or refused.
      EXPECT_TRUE(eventually([&] { return peer.Answered() > 0; }));
      EXPECT_LT(rssKiB() - before, kMaxGrowthKiB);
    }
    EXPECT_EQ(signalAndAwait(SIGTERM), 0) << output();
  }
}

}  // namespace
