// The account road of a real front end (login, the ping on GGA and on the
// timer, logout at close, kick-out by the account's online limit), against
// the real account plugin on the test Redis server. Each front end's tests
// instantiate it with their own kind:
//   INSTANTIATE_TEST_SUITE_P(Aio, frontbase::testing::AccountRoad, ::testing::Values(kind));
// Header-only; its user links the account plugin's package.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corekit/clock.h"
#include "corekit/strmap.h"
#include "hux/goutils/gis/nmea.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "pkg/authredis/auth_testing.h"
#include "pkg/frontbase/account_texts.h"
#include "pkg/frontbase/front_plugin.h"
#include "pkg/frontbase/front_testing.h"
#include "pkg/frontbase/rover_base.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/redis/redis_client.h"
#include "vek-plugs/sp/redis/redis_server_testing.h"
#include "vek-plugs/sp/redis/redis_testing.h"

namespace frontbase::testing {

// A front end under the table: what registers its factory names (called
// at every test), its type and the settings it needs beside "addr" and
// "auth" (JSON members, each after a comma).
struct FrontKind {
  const char* name;
  std::function<void()> registerTypes;
  std::string type;
  std::string members;
  // The reply to alice:pw when the front end names no account plugin.
  std::string replyWithoutAuth;
};

class AccountRoad : public plgbase::testing::RegistryTest, public ::testing::WithParamInterface<FrontKind> {
 protected:
  void SetUp() override {
    REDIS_TEST_SERVER_OR_SKIP(addr);
    GetParam().registerTypes();
    authredis::testing::RegisterOnce();
    RegistryTest::SetUp();
    prefix = redis::TestKey("");
    raw = std::make_shared<redis::RedisClient>(redis::ClientOptions{addr, "", ""});
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"auth1","type":"corsauth.redis","conf":{"redisConf":"addr=)" +
                                                    addr + R"(","redisKeyPrefix":")" + prefix + R"("}})")
                     .err);
  }
  void TearDown() override {
    RegistryTest::TearDown();
    if (!raw) return;
    auto [keys, err] = raw->Do({"KEYS", prefix + "*"});
    for (const auto& k : keys.elements) raw->Do({"DEL", k.str});
  }

  // The front end id listening on a free loopback port: its port; auth:
  // its "auth" member, none when empty. The last port is port.
  uint16_t Start(const std::string& auth = R"(,"auth":"auth1")", const std::string& id = "f1") {
    EXPECT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":")" + GetParam().type +
                                                    R"(","conf":{"addr":"127.0.0.1:0")" + auth + GetParam().members +
                                                    "}}")
                     .err);
    auto plg = std::dynamic_pointer_cast<FrontPlugin>(plgbase::FindPlug(id));
    EXPECT_TRUE(plg);
    if (!plg) return 0;
    EXPECT_TRUE(ntripcaster::testing::Eventually([&] { return plg->Adapter() && !plg->Adapter()->ListenAddr().empty(); }));
    port = ntripcaster::testing::PortOf(plg->Adapter()->ListenAddr());
    return port;
  }
  void Account(const std::string& user, const std::string& json) {
    ASSERT_FALSE(authredis::testing::PutAccount(*raw, prefix, user, json));
  }
  // alice:pw let in, and listed by the front end id: its session id.
  std::string LogIn(ntripcaster::testing::Peer& rover, const std::string& id = "f1") {
    const size_t before = Sids(id).size();
    EXPECT_TRUE(rover.Send(RoverHead("alice", "pw")));
    EXPECT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
    std::vector<std::string> sids;
    EXPECT_TRUE(ntripcaster::testing::Eventually([&] { return (sids = Sids(id)).size() == before + 1; }));
    return sids.empty() ? "" : sids.back();
  }
  static std::vector<std::string> Sids(const std::string& id = "f1") {
    std::vector<std::string> out;
    auto front = std::dynamic_pointer_cast<FrontPlugin>(plgbase::FindPlug(id));
    if (front && front->Adapter()) {
      for (const auto& r : front->Adapter()->Sessions<RoverBase>()) out.push_back(r->Sid());
    }
    return out;
  }
  static std::string Gga(double lat) {
    gis::NMEA rec;
    rec.InitNMEA0183();
    rec.SetLat(lat);
    rec.SetLng(114.4);
    rec.SetHeight(25);
    return rec.Encode() + "\r\n";
  }
  // The sessions of user the account plugin keeps in Redis.
  int64_t Online(const std::string& user = "alice") {
    return raw->Do({"SCARD", prefix + user + "-session"}).first.integer;
  }
  // The session's record in Redis, as its last ping or its login left it.
  std::string Record(const std::string& sid) { return raw->Do({"HGET", prefix + "alice", sid}).first.str; }
  // The bytes the rover had sent at its last ping, as the account plugin
  // took them; -1 for a session it does not know.
  int64_t Received(const std::string& sid) {
    auto auth = std::dynamic_pointer_cast<authredis::VrsAuthRedisPlg>(plgbase::FindPlug("auth1"));
    auto s = auth ? auth->checkGetSession(sid, false) : nullptr;
    return s ? s->RecvBytes.load() : -1;
  }
  // The engine's line about user that holds what (a login or close line).
  bool Logged(const utils::testing::ScopedCaptureLogger& log, const std::string& what, const std::string& user) {
    return ntripcaster::testing::Eventually([&] {
      for (const std::string& l : log.logger->Lines()) {
        if (l.find(what) != std::string::npos && l.find("user:" + user) != std::string::npos) return true;
      }
      return false;
    });
  }

  // Moves the test clock by a ping gap, then on by a millisecond at each
  // look until done holds: the ping ticks follow the test clock, and so
  // does the account plugin's sweep of sessions whose pings stopped, which
  // a clock that ran ahead would set off.
  static bool PingGapPassed(corekit::ScopedTestClock& clock, const std::function<bool()>& done) {
    clock.Advance(kPingInterval);
    return ntripcaster::testing::Eventually([&] {
      clock.Advance(corekit::Millisecond);
      return done();
    });
  }
  // The account dropped the session (an account without a limit takes no
  // session back): the next ping, on GGA or on the timer, is refused and
  // cuts the rover.
  void RefusedPingCuts(bool onGga) {
    Account("alice", R"({"fpass":"pw","fstate":1,"fmaxonline":-1})");
    Start();
    corekit::ScopedTestClock clock;
    ntripcaster::testing::Peer rover(port);
    const std::string sid = LogIn(rover);
    ASSERT_EQ(raw->Do({"SREM", prefix + "alice-session", sid}).first.integer, 1);
    if (onGga) {
      ASSERT_TRUE(rover.Send(Gga(30.5)));
    } else {
      ASSERT_TRUE(PingGapPassed(clock, [&] { return Sids().empty(); }));
    }
    EXPECT_EQ(rover.RecvAll(), "");
    EXPECT_TRUE(ntripcaster::testing::Eventually([&] { return Sids().empty(); }));
  }

  std::string prefix;
  std::shared_ptr<redis::RedisClient> raw;
  uint16_t port = 0;
};

TEST_P(AccountRoad, ALoginIsASessionOfTheAccountUntilTheRoverCloses) {
  Account("alice", R"({"fpass":"pw","fstate":1})");
  Start();
  // Still: the session can go only by its logout, not by missed pings.
  corekit::ScopedTestClock clock;
  std::string sid;
  {
    ntripcaster::testing::Peer rover(port);
    sid = LogIn(rover);
    EXPECT_EQ(Online(), 1);
    // Pinged every 20 s, it may miss two before it is released.
    EXPECT_NE(Record(sid).find("&pinginterval=60000&"), std::string::npos) << Record(sid);
  }
  EXPECT_TRUE(ntripcaster::testing::Eventually([&] { return Online() == 0 && Record(sid).empty(); }));
  // Its timer pings ran under its id on the shared workers: nothing of it
  // is left there.
  EXPECT_TRUE(ntripcaster::testing::Eventually([&] { return utils::DefaultWorkers()->GroupSimpleStatus(sid) == "NULL"; }));
}

TEST_P(AccountRoad, RefusedLoginsSayWhyInTheirLoginLine) {
  struct Case {
    const char* user;
    const char* pass;
    const char* account;  // none: no such user
    const char* why;
  } cases[] = {
      {"alice", "bad", R"({"fpass":"pw","fstate":1})", "用户密码错误!"},
      {"carol", "pw", R"({"fpass":"pw","fstate":2})", "帐号暂停使用"},
      {"nobody", "pw", nullptr, "用户不存在"},
  };
  utils::testing::ScopedCaptureLogger log;
  Start();
  for (const auto& c : cases) {
    if (c.account) Account(c.user, c.account);
    ntripcaster::testing::Peer rover(port);
    ASSERT_TRUE(rover.Send(RoverHead(c.user, c.pass)));
    EXPECT_EQ(rover.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n") << c.user;
    EXPECT_TRUE(Logged(log, c.why, c.user)) << c.user << ": " << ::testing::PrintToString(log.logger->Lines());
    EXPECT_EQ(Online(c.user), 0) << c.user;
  }
}

TEST_P(AccountRoad, LoginWithoutAUsableAccountPlugin) {
  // A missing plugin lets nobody in; no plugin at all is the front end's
  // own choice.
  const struct {
    const char* auth;
    std::string reply;
  } cases[] = {{R"(,"auth":"nosuch")", "HTTP/1.0 401 Unauthorized\r\n\r\n"}, {"", GetParam().replyWithoutAuth}};
  for (const auto& c : cases) {
    Start(c.auth);
    ntripcaster::testing::Peer rover(port);
    ASSERT_TRUE(rover.Send(RoverHead("alice", "pw")));
    EXPECT_EQ(rover.Recv(c.reply.size()), c.reply) << c.auth;
  }
}

TEST_P(AccountRoad, AGgaPingsTheAccountAndTheTimerPingsARoverThatOnlyReads) {
  Account("alice", R"({"fpass":"pw","fstate":1})");
  Start();
  corekit::ScopedTestClock clock;
  ntripcaster::testing::Peer rover(port);
  const std::string sid = LogIn(rover);
  const std::string first = Gga(30.5);
  ASSERT_TRUE(rover.Send(first));
  EXPECT_TRUE(ntripcaster::testing::Eventually([&] { return Received(sid) == static_cast<int64_t>(first.size()); }));
  // From then on the rover only reads: the timer pings it once the gap
  // is over.
  const auto pingedAt = [&] {
    corekit::StrMap m;
    m.URLFormDecode(Record(sid));
    return m["lasttime"];
  };
  const std::string before = pingedAt();
  EXPECT_TRUE(PingGapPassed(clock, [&] { return pingedAt() != before; })) << Record(sid);
  EXPECT_EQ(Received(sid), static_cast<int64_t>(first.size()));
  EXPECT_EQ(Online(), 1);
}

// Redis answers nobody while a ping falls due (a pause over one ping, a
// 15 s outage): the next sweep releases a session that pings every 20 s
// and says so, and leaves the live rover's session whole and online.
TEST_P(AccountRoad, ARedisOutageOverAPingLeavesTheLiveSessionWhole) {
  struct Row {
    const char* name;
    corekit::Duration outage;
  };
  const Row rows[] = {{"a pause over one ping", 3 * corekit::Second}, {"a 15 s outage", 15 * corekit::Second}};
  // A server of its own: a pause of the shared one would stall every
  // test beside this one.
  redis::OwnRedisServer own;
  ASSERT_TRUE(own.Start());
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"auth1","type":"corsauth.redis","conf":{"redisConf":"addr=)" +
                                                  own.Addr() + R"(","redisKeyPrefix":")" + prefix + R"("}})")
                   .err);
  const std::shared_ptr<redis::RedisClient> shared = std::exchange(raw, std::make_shared<redis::RedisClient>(
                                                                           redis::ClientOptions{own.Addr(), "", ""}));
  Account("alice", R"({"fpass":"pw","fstate":1,"fmaxonline":-1})");
  Start();
  auto auth = std::dynamic_pointer_cast<authredis::VrsAuthRedisPlg>(plgbase::FindPlug("auth1"));
  ASSERT_TRUE(auth);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    corekit::ScopedTestClock clock;
    ntripcaster::testing::Peer rover(port);
    const std::string sid = LogIn(rover);
    corekit::StrMap before;
    before.URLFormDecode(Record(sid));
    // The witness: recorded at 20 s and never pinged, its release shows
    // the sweep has run.
    const std::string witness = sid + "-witness";
    ASSERT_FALSE(auth->Login("sid=" + witness + "&user=alice&pass=pw&pinginterval=20000").second);
    ASSERT_EQ(raw->Do({"CLIENT", "PAUSE", "2000", "ALL"}).first.str, "OK");
    clock.Advance(kPingInterval + row.outage);
    // Answered once the pause is over.
    ASSERT_EQ(raw->Do({"PING"}).first.str, "PONG");
    EXPECT_TRUE(ntripcaster::testing::Eventually([&] {
      clock.Advance(100 * corekit::Millisecond);
      return Received(witness) == -1;
    }));
    EXPECT_NE(Received(sid), -1) << "the live session was released";
    EXPECT_EQ(Sids(), std::vector<std::string>{sid});
    corekit::StrMap after;
    after.URLFormDecode(Record(sid));
    for (const char* key : {"starttime", "fromip", "useragent", "reqservice", "pinginterval"}) {
      EXPECT_EQ(after[key], before[key]) << key << ": " << Record(sid);
    }
    rover.Close();
    // The witness may stay in the set: its release met the pause.
    EXPECT_TRUE(ntripcaster::testing::Eventually([&] {
      return Sids().empty() && raw->Do({"SISMEMBER", prefix + "alice-session", sid}).first.integer == 0;
    }));
  }
  raw = shared;
}

TEST_P(AccountRoad, ARefusedPingOnGgaCutsTheRover) { RefusedPingCuts(true); }

TEST_P(AccountRoad, ARefusedTimerPingCutsTheRover) { RefusedPingCuts(false); }

TEST_P(AccountRoad, ALoginOverTheAccountsLimitPushesTheOlderSessionOut) {
  // The older session on a front end of its own: the account plugin's
  // call reaches it in this process, without a notice.
  utils::testing::ScopedCaptureLogger log;
  Account("alice", R"({"fpass":"pw","fstate":1,"fmaxonline":1})");
  ntripcaster::testing::Peer older(Start(R"(,"auth":"auth1")", "f2"));
  const std::string a = LogIn(older, "f2");
  ntripcaster::testing::Peer newer(Start());
  const std::string b = LogIn(newer);
  // Logged in within one second on two engines, each counting its
  // connections from 1: the ids still differ.
  EXPECT_NE(a, b);
  // Cut at once, without a ping; its close line says it was closed, not
  // refused.
  EXPECT_EQ(older.RecvAll(), "");
  EXPECT_TRUE(ntripcaster::testing::Eventually([&] { return Sids("f2").empty(); }));
  EXPECT_TRUE(Logged(log, "reason:Closed,", "alice")) << ::testing::PrintToString(log.logger->Lines());
  EXPECT_EQ(Sids(), std::vector<std::string>{b});
  EXPECT_EQ(Online(), 1);
  EXPECT_EQ(raw->Do({"SISMEMBER", prefix + "alice-session", b}).first.integer, 1);
  char byte;
  EXPECT_EQ(recv(newer.fd, &byte, 1, MSG_DONTWAIT), -1) << "the newer rover is untouched";
}

}  // namespace frontbase::testing
