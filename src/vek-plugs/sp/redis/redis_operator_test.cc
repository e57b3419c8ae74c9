/*
 * Checks RedisOperator against a live Redis server, mostly by comparing the whole pair of result
 * and error. Commands go through the operator, while raw and ttl ask the server directly over the
 * same client, so a stored value is not judged by the code that wrote it. The script cases are
 * members of the fixture and run from one test, which swaps in a client and operator for a private
 * server. The last two tests need no server: they look at what callers get when the connection
 * fails or the client has been taken away.
 */
#include "vek-plugs/sp/redis/redis_operator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "vek-plugs/sp/redis/redis_server_testing.h"
#include "vek-plugs/sp/redis/redis_testing.h"

namespace redis {
namespace {

class RedisOperatorTest : public testing::Test {
 protected:
  void SetUp() override {
    addr = TestRedisAddr();
    REDIS_SKIP_WITHOUT_SERVER(addr);
    clt = std::make_shared<RedisClient>(ClientOptions{addr, "", ""});
    op = std::make_shared<RedisOperator>(clt);
  }
  // The server's value of key, read beside the operator.
  std::string raw(const std::string& key) {
    auto [r, err] = clt->Do({"GET", key});
    return err ? "<" + err.Error() + ">" : r.str;
  }
  int64_t ttl(const std::string& key) { return clt->Do({"TTL", key}).first.integer; }
  void SetIfOrNilCases();
  void HIncrbyIfCases();
  void ReloadAfterScriptFlush();
  void ConcurrentFirstHIncrbyIf();

  std::string addr;
  std::shared_ptr<RedisClient> clt;
  std::shared_ptr<RedisOperator> op;
};

TEST_F(RedisOperatorTest, KeyCommands) {
  auto k = TestKey("k"), k2 = TestKey("k2");
  EXPECT_FALSE(op->Ping());
  ASSERT_FALSE(op->SetKeyValue(k, "v1", 0));
  EXPECT_EQ(ttl(k), -1);
  ASSERT_FALSE(op->SetKeyValue(k2, "v2", 30 * corekit::Second));
  // Bounds on the remaining time sit at least 5 s under the expiry, so a slow run does not fail
  // them.
  EXPECT_GT(ttl(k2), 25);
  EXPECT_EQ(op->StringByName(k, "def"), "v1");
  // A missing key is a successful read of an empty string; the default is only for a call that
  // failed, as UnreachableServerGivesDefaultAndLastErr shows.
  EXPECT_EQ(op->StringByName(TestKey("missing"), "def"), "");
  auto keys = op->GetKeys(TestKey("k*"));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{k, k2}));
  EXPECT_EQ(op->SetNX(k, "other", 0), std::make_pair(false, corekit::Error()));
  EXPECT_EQ(op->SetNX(k, "other", corekit::Second), std::make_pair(false, corekit::Error()));
  ASSERT_FALSE(op->Del({k, k2}));
  EXPECT_EQ(op->SetNX(k, "nx", 0), std::make_pair(true, corekit::Error()));
  EXPECT_EQ(op->SetNX(k2, "nx2", 20 * corekit::Second), std::make_pair(true, corekit::Error()));
  EXPECT_EQ(raw(k2), "nx2");
  EXPECT_GT(ttl(k2), 15);
  op->Del({k, k2});
  EXPECT_EQ(op->LastErr(), "");
}

TEST_F(RedisOperatorTest, HashCommands) {
  auto h = TestKey("h");
  EXPECT_EQ(op->HSet(h, "a", "12"), std::make_pair(int64_t{1}, corekit::Error()));
  EXPECT_EQ(op->HSet(h, "a", "13"), std::make_pair(int64_t{0}, corekit::Error()));
  EXPECT_EQ(op->HSet(h, "t", "x1"), std::make_pair(int64_t{1}, corekit::Error()));
  EXPECT_EQ(op->HStringByName(h, "a"), std::make_pair(std::string("13"), corekit::Error()));
  EXPECT_EQ(op->HStringByName(h, "nofield").second, ErrNil);
  EXPECT_EQ(op->HIntByName(h, "a"), std::make_pair(int64_t{13}, corekit::Error()));
  // Text that is no number reads as 0 without an error, while a missing field gives ErrNil, so a
  // caller can tell the two apart.
  EXPECT_EQ(op->HIntByName(h, "t"), std::make_pair(int64_t{0}, corekit::Error()));
  EXPECT_EQ(op->HIntByName(h, "nofield").second, ErrNil);
  EXPECT_EQ(op->HIncrby(h, "a", -3), std::make_pair(int64_t{10}, corekit::Error()));
  EXPECT_TRUE(op->HIncrby(h, "t", 1).second);
  EXPECT_EQ(op->HDel(h, "a"), std::make_pair(int64_t{1}, corekit::Error()));
  EXPECT_EQ(op->HDel(h, "a"), std::make_pair(int64_t{0}, corekit::Error()));
  op->Del({h});
}

TEST_F(RedisOperatorTest, SetCommands) {
  auto s = TestKey("s");
  // The repeated a counts once and the integer 7 is stored as the text 7, so two members are
  // added.
  EXPECT_EQ(op->SAdd(s, corekit::MakeArgs("a", int64_t{7}, "a")), std::make_pair(int64_t{2}, corekit::Error()));
  EXPECT_EQ(op->SIsMember(s, corekit::ToAny(int64_t{7})), std::make_pair(true, corekit::Error()));
  EXPECT_EQ(op->SIsMember(s, corekit::ToAny("b")), std::make_pair(false, corekit::Error()));
  EXPECT_EQ(op->SLen(s), std::make_pair(int64_t{2}, corekit::Error()));
  auto [members, err] = op->GetSetMemberList(s);
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"7", "a"}));
  EXPECT_EQ(op->SDel(s, corekit::MakeArgs("7", "zz")), std::make_pair(int64_t{1}, corekit::Error()));
  // SPOP picks at random, but a is the only member left once 7 is gone. That pop empties the set
  // and Redis then removes the key, so no Del is needed.
  EXPECT_EQ(op->SPop(s), std::make_pair(std::string("a"), corekit::Error()));
  EXPECT_EQ(op->SPop(s).second, ErrNil);
}

TEST_F(RedisOperatorTest, ListCommands) {
  auto l = TestKey("l");
  EXPECT_EQ(op->RPush(l, "b"), std::make_pair(int64_t{1}, corekit::Error()));
  EXPECT_EQ(op->LPush(l, "a"), std::make_pair(int64_t{2}, corekit::Error()));
  EXPECT_EQ(op->RPush(l, "a"), std::make_pair(int64_t{3}, corekit::Error()));
  EXPECT_EQ(op->LLen(l), std::make_pair(int64_t{3}, corekit::Error()));
  EXPECT_EQ(op->LIsMember(l, corekit::ToAny("b")), std::make_pair(true, corekit::Error()));
  EXPECT_EQ(op->LIsMember(l, corekit::ToAny("c")), std::make_pair(false, corekit::Error()));
  EXPECT_EQ(op->LIsMember(TestKey("empty"), corekit::ToAny("b")), std::make_pair(false, corekit::Error()));
  EXPECT_EQ(op->LRem(l, "a"), std::make_pair(int64_t{2}, corekit::Error()));
  EXPECT_EQ(op->RPush(l, "c"), std::make_pair(int64_t{2}, corekit::Error()));
  EXPECT_EQ(op->LPop(l), std::make_pair(std::string("b"), corekit::Error()));
  EXPECT_EQ(op->RPop(l), std::make_pair(std::string("c"), corekit::Error()));
  EXPECT_EQ(op->RPop(l).second, ErrNil);
}

TEST_F(RedisOperatorTest, ListMemberMatchesTextOnly) {
  auto l = TestKey("l");
  op->RPush(l, "5");
  // The pushed element is the string 5; an int64 5 does not match it, unlike SIsMember, which
  // finds the member 7 from an integer.
  EXPECT_EQ(op->LIsMember(l, corekit::ToAny(int64_t{5})), std::make_pair(false, corekit::Error()));
  op->Del({l});
}

void RedisOperatorTest::SetIfOrNilCases() {
  auto k = TestKey("lock");
  // Needs an operator that has not run this script yet: the digest is fetched by the first call,
  // not by the constructor.
  EXPECT_EQ(op->GetSetIfOrNilEvalSha(), "");
  EXPECT_EQ(op->SetIfOrNil(k, "me", "me", 10 * corekit::Second), std::make_pair(true, corekit::Error()));
  EXPECT_EQ(op->GetSetIfOrNilEvalSha().size(), 40u);
  EXPECT_EQ(op->SetIfOrNil(k, "me", "me2", 60 * corekit::Second), std::make_pair(true, corekit::Error()));
  EXPECT_EQ(raw(k), "me2");
  EXPECT_GT(ttl(k), 50);
  EXPECT_EQ(op->SetIfOrNil(k, "me", "me3", 10 * corekit::Second), std::make_pair(false, corekit::Error()));
  EXPECT_EQ(raw(k), "me2");
  // An empty value counts as free: the script takes the key although x is not what it holds.
  op->SetKeyValue(k, "", 0);
  EXPECT_EQ(op->SetIfOrNil(k, "x", "taken", 10 * corekit::Second), std::make_pair(true, corekit::Error()));
  EXPECT_EQ(raw(k), "taken");
  op->Del({k});
}

void RedisOperatorTest::HIncrbyIfCases() {
  auto h = TestKey("h");
  op->HSet(h, "n", "8");
  // 8 + 3 = 11 is over 10, so nothing is added and the result is 0. With limit 11 the same sum
  // passes, because the limit itself is allowed.
  EXPECT_EQ(op->HIncrbyIf(h, "n", 3, 10), std::make_pair(int64_t{0}, corekit::Error()));
  EXPECT_EQ(op->HStringByName(h, "n").first, "8");
  EXPECT_EQ(op->HIncrbyIf(h, "n", 3, 11), std::make_pair(int64_t{11}, corekit::Error()));
  // A missing field skips the limit check, so 3 is stored even though the limit is 1.
  EXPECT_EQ(op->HIncrbyIf(h, "fresh", 3, 1), std::make_pair(int64_t{3}, corekit::Error()));
  EXPECT_EQ(op->HStringByName(h, "fresh").first, "3");
  op->Del({h});
}

// Covers an operator that holds digests the server has forgotten. The first call of each script
// then fails with NOSCRIPT and clears its digest, and the call after it loads the script again, so
// a caller sees one error per script. A failing ASSERT leaves only this function, not the Scripts
// test that called it.
void RedisOperatorTest::ReloadAfterScriptFlush() {
  auto k = TestKey("lock"), h = TestKey("h");
  ASSERT_FALSE(op->SetIfOrNil(k, "a", "a", 10 * corekit::Second).second);
  ASSERT_FALSE(op->HIncrbyIf(h, "n", 1, 5).second);
  ASSERT_FALSE(clt->Do({"SCRIPT", "FLUSH"}).second);
  auto [set, err] = op->SetIfOrNil(k, "a", "a", 10 * corekit::Second);
  EXPECT_FALSE(set);
  EXPECT_EQ(err.Error().rfind("NOSCRIPT", 0), 0u) << err.Error();
  EXPECT_EQ(op->GetSetIfOrNilEvalSha(), "");
  EXPECT_EQ(op->SetIfOrNil(k, "a", "a", 10 * corekit::Second), std::make_pair(true, corekit::Error()));
  auto [n, herr] = op->HIncrbyIf(h, "n", 1, 5);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(herr.Error().rfind("NOSCRIPT", 0), 0u) << herr.Error();
  // The add before the flush made n 1 and the NOSCRIPT call added nothing, so 1 + 1 = 2.
  EXPECT_EQ(op->HIncrbyIf(h, "n", 1, 5), std::make_pair(int64_t{2}, corekit::Error()));
  op->Del({k, h});
}

void RedisOperatorTest::ConcurrentFirstHIncrbyIf() {
  auto h = TestKey("h");
  op = std::make_shared<RedisOperator>(clt);
  std::atomic<int> ok{0}, refused{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; i++) {
    ts.emplace_back([&] {
      auto [n, err] = op->HIncrbyIf(h, "n", 1, 100);
      if (!err) ok++;
      else if (err.Error() == "脚本尚未完成创建, 请稍后调用") refused++;
    });
  }
  for (auto& t : ts) t.join();
  // How many succeed depends on timing, as a thread that comes while another loads the script is
  // refused. Three successes and five refusals, for example, must leave the field at 3.
  EXPECT_GE(ok.load(), 1);
  EXPECT_EQ(ok + refused, 8);
  EXPECT_EQ(op->HIntByName(h, "n").first, ok.load());
  op->Del({h});
}

// One test for all script cases, on a server of its own: SCRIPT FLUSH is
// server-wide, and would take their scripts from tests running beside it
// on the shared server.
TEST_F(RedisOperatorTest, Scripts) {
  OwnRedisServer own;
  ASSERT_TRUE(own.Start());
  clt = std::make_shared<RedisClient>(ClientOptions{own.Addr(), "", ""});
  op = std::make_shared<RedisOperator>(clt);
  {
    SCOPED_TRACE("SetIfOrNil");
    // Has to run before the reload case, which leaves a digest in op, while this one expects none
    // at its start.
    SetIfOrNilCases();
  }
  {
    SCOPED_TRACE("HIncrbyIf");
    HIncrbyIfCases();
  }
  {
    SCOPED_TRACE("reload after SCRIPT FLUSH");
    ReloadAfterScriptFlush();
  }
  {
    SCOPED_TRACE("concurrent first HIncrbyIf");
    ConcurrentFirstHIncrbyIf();
  }
}

TEST(RedisOperatorNoServerTest, UnreachableServerGivesDefaultAndLastErr) {
  RedisOperator op(std::make_shared<RedisClient>(ClientOptions{"127.0.0.1:1", "", ""}));
  EXPECT_EQ(op.StringByName("k", "def"), "def");
  EXPECT_EQ(op.LastErr().rfind("[", 0), 0u);
  EXPECT_NE(op.LastErr().find("]Get fail:"), std::string::npos);
  EXPECT_TRUE(op.SetKeyValue("k", "v", 0));
  EXPECT_NE(op.LastErr().find("]Set fail:"), std::string::npos);
  EXPECT_TRUE(op.Del({"k"}));
  EXPECT_NE(op.LastErr().find("]Del fail:"), std::string::npos);
}

TEST(RedisOperatorNoServerTest, WithoutClientEveryCommandFails) {
  auto op = std::make_shared<RedisOperator>(std::make_shared<RedisClient>(ClientOptions{"127.0.0.1:1", "", ""}));
  // Takes the client away from the operator, so the commands below end in ErrNoClient and not in a
  // connection error. The null pointer after it must be accepted as well.
  FinalRedisOpera(op);
  FinalRedisOpera(nullptr);
  const std::vector<std::pair<const char*, corekit::Error>> cases = {
      {"Ping", op->Ping()},
      {"SPop", op->SPop("k").second},
      {"HIncrby", op->HIncrby("k", "f", 1).second},
      {"HDel", op->HDel("k", "f").second},
      {"LPush", op->LPush("k", "v").second},
      {"RPush", op->RPush("k", "v").second},
      {"SetIfOrNil", op->SetIfOrNil("k", "a", "b", corekit::Second).second},
      {"HIncrbyIf", op->HIncrbyIf("k", "f", 1, 2).second},
  };
  for (const auto& [name, err] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(err, ErrNoClient);
    EXPECT_EQ(err.Error(), "尚未创建连接");
  }
  // These two return no error, so the missing client shows only as the default and as an empty
  // list.
  EXPECT_EQ(op->StringByName("k", "def"), "def");
  EXPECT_TRUE(op->GetKeys("*").empty());
}

}  // namespace
}  // namespace redis
