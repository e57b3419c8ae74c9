/*
 * Takes RedisInner from bare settings up to live commands. The first three tests need no server:
 * they read back merged settings, compare the masked texts, and check what commands return with no
 * client to run on. The next two use the address given by REDIS_TEST_SERVER_OR_SKIP, and the last
 * starts its own server because it wipes scripts. Where a result is ambiguous by itself, such as 0
 * or an empty string, the tests check the error or LastErr beside it.
 */
#include "hux/plg/wredis/redis_inner.h"

#include <gtest/gtest.h>

#include "vek-plugs/sp/redis/redis_operator.h"
#include "vek-plugs/sp/redis/redis_testing.h"

namespace wredis {
namespace {

wrapper::SuperValue Tree(std::string_view json) { return wrapper::NewSVFromBuf(json).first; }

TEST(RedisInnerTest, SettingsChangeOnlyWhatTheyName) {
  RedisInner w;
  EXPECT_FALSE(w.ReloadConf(wrapper::SuperValue()));
  EXPECT_EQ(w.StatusString(), "未配置");
  // The pool size here is text that is no number; the settings still apply, and the pool size
  // reads back as 5.
  const auto conf = Tree(R"({"addr":"127.0.0.1:1","user":"u","pass":"p","pool-size":"many"})");
  EXPECT_TRUE(w.ReloadConf(conf));
  EXPECT_FALSE(w.ReloadConf(conf));
  EXPECT_EQ(w.Settings()->poolSize, 5);

  // An empty "addr" keeps the old address, but an empty "user" clears the user. The password is
  // not named, so it stays "p". The time-out comes as text, and "250" reads back as 250 ms.
  EXPECT_TRUE(w.ReloadConf(Tree(R"({"addr":"","user":"","readtimeout-ms":"250"})")));
  const RedisOpt o = *w.Settings();
  EXPECT_EQ(o.addr, "127.0.0.1:1");
  EXPECT_EQ(o.user, "");
  EXPECT_EQ(o.pass, "p");
  EXPECT_EQ(o.readTimeout, 250 * corekit::Millisecond);
  EXPECT_EQ(o.writeTimeout, 0);
  EXPECT_EQ(w.StatusString(), "尚未创建连接到服务器");
}

TEST(RedisInnerTest, TextsNeverShowThePassword) {
  struct Case {
    std::string user, pass, conn, status;
  } cases[] = {
      {"u", "secret", "u:****@h:1", "u:****@h:1,"},
      {"", "secret", ":****@h:1", ":****@h:1,"},
      {"u", "", "u@h:1", "u@h:1,"},
  };
  for (const auto& c : cases) {
    RedisInner w;
    w.Config("h:1", c.user, c.pass);
    EXPECT_EQ(w.ConnString(), c.conn);
    // Without a client the status would be the "not yet created" text of the first test, so one is
    // made before the status is compared.
    w.CheckInit();
    EXPECT_EQ(w.StatusString(), c.status);
  }
}

TEST(RedisInnerTest, WithoutClientCommandsFailAsTheySay) {
  RedisInner w;
  EXPECT_EQ(w.Ping(), redis::ErrNoClient);
  // The text beside the error is "0", not empty, so a caller has to look at the error to tell a
  // failed pop from a popped "0".
  EXPECT_EQ(w.LPop("k"), std::pair(std::string("0"), redis::ErrNoClient));
  EXPECT_EQ(w.HIncrbyIf("k", "f", 1, 3).second.Error(), "尚未创建连接");
  // StringByName has no error in its result: the failure shows only as the default returned and in
  // LastErr. It creates the client on demand, so its text speaks of missing configuration, not of
  // a missing connection as HIncrbyIf's does.
  EXPECT_EQ(w.StringByName("k", "def"), "def");
  EXPECT_NE(w.LastErr().find("]Get fail:服务器尚未进行配置"), std::string::npos) << w.LastErr();
  EXPECT_EQ(w.SetKeyValue("k", "v", 0).Error(), "服务器尚未进行配置");
  EXPECT_EQ(w.NewPSubscribe({"a"}), nullptr);
}

TEST(RedisInnerTest, StringByNameTellsMissingFromUnreachable) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  RedisInner w;
  w.Config(addr, "", "");
  const std::string key = redis::TestKey("v");
  ASSERT_FALSE(w.SetKeyValue(key, "x", 10 * corekit::Second));
  EXPECT_EQ(w.StringByName(key, "def"), "x");
  // A missing key is no failure: it gives an empty string, not the default, and leaves LastErr
  // empty.
  EXPECT_EQ(w.StringByName(key + ":missing", "def"), "");
  EXPECT_EQ(w.LastErr(), "");

  redis::OwnRedisServer gone;  // never started: nobody listens there
  RedisInner down;
  down.Config(gone.Addr(), "", "");
  EXPECT_EQ(down.StringByName(key, "def"), "def");
  EXPECT_NE(down.LastErr().find("]Get fail:"), std::string::npos);
}

TEST(RedisInnerTest, BoundedIncrementAndLists) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  RedisInner w;
  w.Config(addr, "", "");
  ASSERT_TRUE(w.CheckGetClt());
  const std::string h = redis::TestKey("h");
  // Both fields must start absent, or a leftover value would change the sums below.
  w.HDel(h, "absent");
  w.HDel(h, "f");
  EXPECT_EQ(w.HIncrbyIf(h, "absent", 5, 3), std::pair(int64_t{5}, corekit::Error()));
  // From 2 with limit 3: 2 + 1 = 3 reaches the limit and is stored. The next call would make 4, so
  // it returns 0 without an error, and the field still reads 3.
  ASSERT_FALSE(w.HSet(h, "f", "2").second);
  EXPECT_EQ(w.HIncrbyIf(h, "f", 1, 3), std::pair(int64_t{3}, corekit::Error()));
  EXPECT_EQ(w.HIncrbyIf(h, "f", 1, 3), std::pair(int64_t{0}, corekit::Error()));
  EXPECT_EQ(w.HIntByName(h, "f"), std::pair(int64_t{3}, corekit::Error()));

  const std::string l = redis::TestKey("l");
  w.LRem(l, "12");
  ASSERT_FALSE(w.RPush(l, "12").second);
  EXPECT_EQ(w.LIsMember(l, std::any(std::string("12"))), std::pair(true, corekit::Error()));
  EXPECT_EQ(w.LIsMember(l, std::any(int64_t{12})), std::pair(false, corekit::Error()));
  EXPECT_EQ(w.LPop(l), std::pair(std::string("12"), corekit::Error()));
}

TEST(RedisInnerTest, LostScriptsFailOnceThenLoadAgain) {
  // SCRIPT FLUSH empties every script of the server: a server of its own.
  redis::OwnRedisServer srv;
  ASSERT_TRUE(srv.Start());
  RedisInner w;
  w.Config(srv.Addr(), "", "");
  ASSERT_TRUE(w.CheckGetClt());
  EXPECT_EQ(w.HIncrbyIf("h", "f", 1, 10), std::pair(int64_t{1}, corekit::Error()));
  // A second client does the flush, so the wrapper is not told that its script is gone.
  redis::RedisClient admin({srv.Addr(), "", ""});
  ASSERT_FALSE(admin.Do({"SCRIPT", "FLUSH"}).second);

  // The call by digest fails and adds nothing. The following call works again and returns 1 + 1 =
  // 2, which would be 3 had the failed one counted.
  auto [n, err] = w.HIncrbyIf("h", "f", 1, 10);
  EXPECT_EQ(n, 0);
  EXPECT_NE(err.Error().find("NOSCRIPT"), std::string::npos) << err.Error();
  EXPECT_EQ(w.HIncrbyIf("h", "f", 1, 10), std::pair(int64_t{2}, corekit::Error()));
}

}  // namespace
}  // namespace wredis
