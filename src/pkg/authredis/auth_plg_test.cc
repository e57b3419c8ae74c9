#include "pkg/authredis/auth_plg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <shared_mutex>
#include <thread>

#include "corekit/clock.h"
#include "corekit/getfrom/getfrom.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "pkg/authredis/auth_testing.h"
#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/response_recorder.h"
#include "vek-plugs/sp/redis/redis_server_testing.h"
#include "vek-plugs/sp/redis/redis_testing.h"
#include "vek-plugs/sp/sputils/sp_testing.h"

namespace authredis {
namespace {

using authredis::testing::HistoryText;
using authredis::testing::MakeAuthPlg;
using authredis::testing::PutAccount;

constexpr const char* kAlice = R"({"fuser":"alice","fid":"7","fpass":"pw","fstate":1,"fmaxonline":1,)"
                               R"("fowneruserid":"own","ftraceflag":3,"fappkey":"k1","fappsecret":"s1",)"
                               R"("fappattr":"{\"attr\":\"a=1&b=2\",\"zone\":\"north\"}","attr":"{\"user\":\"al\"}"})";

class AuthRedisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REDIS_TEST_SERVER_OR_SKIP(a);
    addr = a;
    sputils::testing::RegisterTestNodes();
    httpmux::CheckDefaultHttpServeMux();
    prefix = redis::TestKey("");
    api = "/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    raw = std::make_shared<redis::RedisClient>(redis::ClientOptions{addr, "", ""});
    Clean();
  }
  void TearDown() override {
    for (auto& p : made) p->Close();
    if (raw) Clean();
  }
  void Clean() {
    auto [keys, err] = raw->Do({"KEYS", prefix + "*"});
    for (const auto& k : keys.elements) raw->Do({"DEL", k.str});
  }
  std::shared_ptr<VrsAuthRedisPlg> Make(const std::string& extra = "", const std::string& apiPrefix = "") {
    auto p =
        MakeAuthPlg("auth-" + std::to_string(made.size()), addr, prefix, apiPrefix.empty() ? api : apiPrefix, extra);
    EXPECT_TRUE(p);
    made.push_back(p);
    return p;
  }
  void Put(const std::string& user, const std::string& json) { ASSERT_FALSE(PutAccount(*raw, prefix, user, json)); }
  bool InSet(const std::string& user, const std::string& sid) {
    return raw->Do({"SISMEMBER", prefix + user + "-session", sid}).first.integer == 1;
  }
  int64_t SetSize(const std::string& user) { return raw->Do({"SCARD", prefix + user + "-session"}).first.integer; }
  std::string Record(const std::string& user, const std::string& sid) {
    return raw->Do({"HGET", prefix + user, sid}).first.str;
  }
  // A request to the shared router.
  httpserver::ResponseRecorder Http(const std::string& target, const std::string& method = "GET") {
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest(method, target);
    httpmux::DefaultHttpServeMux()->ServeHTTP(w, r);
    return w;
  }
  // A JSON reply with its texts unescaped.
  std::string Json(const std::string& target, const std::string& method = "GET") {
    return Plain(Http(target, method).Body);
  }
  static std::string Plain(const std::string& body) {
    auto [v, err] = wrapper::NewSVFromBuf(body);
    return err || !v ? body : v.AsJSONBytesEx(false, false);
  }
  static std::string LoginText(const std::string& sid, const std::string& pass) {
    return "sid=" + sid + "&user=alice&pass=" + pass + "&reqservice=RTCM32&from=1.2.3.4:9&useragent=NTRIP+x";
  }

  std::string addr, prefix, api;
  std::shared_ptr<redis::RedisClient> raw;
  std::vector<std::shared_ptr<VrsAuthRedisPlg>> made;
};

TEST_F(AuthRedisTest, LoginPingLogoutKeepRedisInStep) {
  Put("alice", kAlice);
  auto p = Make();
  auto [reply, err] = p->Login(LoginText("s1", "pw"));
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(reply, "a=1&appkey=k1&b=2&exptime=-62135596800&owneruser=own&sid=s1&traceflag=3&user=al&zone=north");
  EXPECT_TRUE(InSet("alice", "s1"));
  EXPECT_EQ(Record("alice", "s1").rfind("starttime=", 0), 0u);
  EXPECT_NE(Record("alice", "s1").find("&pinginterval=60000&"), std::string::npos) << "the default";
  EXPECT_EQ(p->onlinecnt.load(), 1);

  EXPECT_FALSE(p->Ping("sid=s1&user=alice&data=%24GPGGA&recvbytes=12x&sendbytes=30").second);
  auto s = p->checkGetSession("s1", false);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->RecvBytes.load(), 0);
  EXPECT_EQ(s->SendBytes.load(), 30);
  EXPECT_NE(Record("alice", "s1").find("data=%24GPGGA"), std::string::npos);

  p->Logout("sid=s1&reason=bye");  // no user: nothing
  EXPECT_TRUE(InSet("alice", "s1"));
  p->Logout("sid=s1&user=alice&reason=bye");
  EXPECT_FALSE(InSet("alice", "s1"));
  EXPECT_EQ(Record("alice", "s1"), "");
  EXPECT_FALSE(p->checkGetSession("s1", false));
  EXPECT_EQ(p->onlinecnt.load(), 0);

  // A front end that pings every 20 s has that recorded.
  ASSERT_FALSE(p->Login(LoginText("s0", "pw") + "&pinginterval=20000").second);
  EXPECT_NE(Record("alice", "s0").find("&pinginterval=20000&"), std::string::npos) << Record("alice", "s0");
  p->Logout("sid=s0&user=alice&reason=bye");
}

TEST_F(AuthRedisTest, AMisspeltKeyOfTheRedisSettingsIsNamedAtLoad) {
  auto p = Make();
  const struct {
    std::string redisConf;
    std::vector<std::string> named;
  } rows[] = {
      {"addr=" + addr + "&paswd=x", {"STATE:5:[a1]未知的配置项:redisConf.paswd, corsauth.redis类型的插件不读取它"}},
      {"connstr=" + addr + "&user=u&pass=p&command-timeout-ms=500", {}},
      {"addr=" + addr, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.redisConf);
    auto [c, err] = wrapper::NewSVFromBuf(R"({"redisConf":")" + row.redisConf + R"(","redisKeyPrefix":")" + prefix +
                                          R"(","api-prefix":")" + api + "\"}");
    ASSERT_FALSE(err);
    plgbase::testing::LogCapture log;
    plgbase::ConfigureWatched("a1", "corsauth.redis", p.get(), c, [&] { return p->ReloadConf(c); });
    std::vector<std::string> named;
    for (const std::string& l : log.Lines()) {
      if (l.find("未知的配置项") != std::string::npos) named.push_back(l);
    }
    EXPECT_EQ(named, row.named);
  }
}

// What the log says of an account or a session names the plugin, the
// account and why; a record without an id is named by its login.
TEST_F(AuthRedisTest, AccountAndSessionLinesNameThePluginTheAccountAndTheReason) {
  auto p = Make();
  Put("alice", kAlice);
  Put("noid", R"({"fuser":"noid","fpass":"pw","fstate":1,"fmaxonline":1})");
  const struct {
    std::function<void()> act;
    std::string line;
  } rows[] = {
      {[&] { p->Login("sid=s1&user=nobody&pass=x"); }, "[auth-0]重载用户[nobody]信息异常:用户不存在"},
      {[&] { p->Logout("sid=s1&user=nobody"); }, "[auth-0][nobody][s1]重载用户信息异常:用户不存在, reason:(未给出)"},
      {[&] { p->Logout("sid=s2&user=alice"); }, "[auth-0][7][s2]session释放,reason:(未给出), 异常:session不存在"},
      {[&] { p->Logout("sid=s3&user=noid&reason=bye"); }, "[auth-0][noid][s3]session释放,reason:bye, 异常:session不存在"},
  };
  for (const auto& row : rows) {
    plgbase::testing::LogCapture log;
    row.act();
    const std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(row.line) != std::string::npos; }))
        << row.line << "\n" << ::testing::PrintToString(lines);
  }
}

TEST_F(AuthRedisTest, TextErrors) {
  auto p = Make();
  EXPECT_EQ(p->Login("user=alice&pass=pw").second.Error(), "缺少sessionid参数");
  EXPECT_EQ(p->Ping("sid=&user=").second.Error(), "参数异常:SessionID为空");
  EXPECT_EQ(p->Ping("sid=s1").second.Error(), "参数异常:帐号ID为空");
  EXPECT_EQ(p->Login("sid=info&user=alice&pass=pw").second.Error(), "非法的sessionid");
}

TEST_F(AuthRedisTest, RefusedLoginsGiveTheirTexts) {
  struct Case {
    const char* record;  // nullptr: no record
    const char* pass;
    const char* service;
    const char* agent;
    const char* refusal;
  } cases[] = {
      {R"({"fpass":"pw","fstate":1})", "bad", "R", "a", "用户密码错误!"},
      {R"({"fpass":"pw","fstate":1})", "", "R", "a", "用户密码错误!"},
      {R"({"fpass":"pw","fstate":2})", "pw", "R", "a", "帐号暂停使用"},
      {R"({"fpass":"pw","fstate":1,"fexpiretime":"2020-01-02 03:04:05"})", "pw", "R", "a", "帐号已经过期("},
      {R"({"fpass":"pw","fstate":1,"fservicelist":"A,B"})", "pw", "R", "a", "未经允许访问的源!"},
      {R"({"fpass":"pw","fstate":1,"fdeviceid":"D1"})", "pw", "R", "D2", "设备ID不匹配"},
      {"", "pw", "R", "a", "非法的用户数据信息"},
      {nullptr, "", "R", "a", "用户不存在"},
  };
  auto p = Make();
  int n = 0;
  for (const auto& c : cases) {
    const std::string user = "u" + std::to_string(n++);
    if (c.record) Put(user, c.record);
    for (int attempt = 0; attempt < 2; attempt++) {
      auto [reply, err] =
          p->Login("sid=x&user=" + user + "&pass=" + c.pass + "&reqservice=" + c.service + "&useragent=" + c.agent);
      ASSERT_TRUE(err) << user;
      EXPECT_EQ(err.Error().rfind(c.refusal, 0), 0u) << err.Error();
      EXPECT_EQ(reply, "");
    }
    EXPECT_EQ(SetSize(user), 0) << user;
  }
}

TEST_F(AuthRedisTest, UnknownAccountStatesAreRefusedAtLoginAndLogged) {
  auto p = Make();
  for (const char* state : {"-1", "9"}) {
    const std::string user = std::string("odd") + state;
    Put(user, std::string(R"({"fpass":"pw","fstate":)") + state + "}");
    auto [reply, err] = p->Login("sid=s&user=" + user + "&pass=pw&reqservice=R");
    EXPECT_EQ(err.Error(), "帐号暂停使用") << state;
    EXPECT_EQ(SetSize(user), 0) << state;
    const auto list = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(
        p->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=98"))));
    const std::string text = HistoryText(*list);
    EXPECT_NE(text.find("[" + user + "]帐号状态[" + state + "]无效"), std::string::npos) << text;
  }
}

TEST_F(AuthRedisTest, SecondLoginPastTheLimitPushesTheFirstOut) {
  Put("alice", kAlice);
  auto p = Make(R"("notifyPub":{"conntype":"testnode","addr":"kick-1","topic":"kick"})");
  auto node = sputils::testing::Newest();
  ASSERT_TRUE(node);
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  ASSERT_FALSE(p->Login(LoginText("s2", "pw")).second);
  EXPECT_FALSE(InSet("alice", "s1"));
  EXPECT_TRUE(InSet("alice", "s2"));
  auto sent = node->Taken();
  ASSERT_EQ(sent.size(), 1u);
  auto [v, err] = wrapper::NewSVFromBuf(std::any_cast<std::string>(sent[0].args.at(0)));
  ASSERT_FALSE(err);
  EXPECT_EQ(v.StringByName("action", ""), "kickout");
  EXPECT_EQ(v.StringByName("sessionid", ""), "s1");
  EXPECT_EQ(v.StringByName("clientid", ""), "alice");
  EXPECT_EQ(v.StringByName("reason", ""), "新的连接[s2][1.2.3.4:9]进入");
  EXPECT_GT(v.AsInt64("ts", 0), 0);

  EXPECT_EQ(Json(api + "/ping?sessionid=s1&clientid=alice"),
            R"({"code":-1,"errcode":102,"msg":"SESSION已经下线, alice:s1"})");
  EXPECT_EQ(Record("alice", "s1"), "");
  EXPECT_FALSE(p->Ping("sid=s2&user=alice").second);
  EXPECT_EQ(SetSize("alice"), 1);
}

// Past the limit, the session pinged longest ago goes (its instance may
// have stopped), whichever order the set holds them in.
TEST_F(AuthRedisTest, ALoginPastTheLimitPushesOutTheSessionPingedLongestAgo) {
  Put("alice", R"({"fpass":"pw","fstate":1,"fmaxonline":3})");
  auto p = Make();
  for (const char* stale : {"s1", "s2", "s3"}) {
    SCOPED_TRACE(stale);
    for (const char* sid : {"s1", "s2", "s3"}) ASSERT_FALSE(p->Login(LoginText(sid, "pw")).second);
    // Its last ping 40 s ago: still within the interval, not yet dropped
    // as stale.
    std::string rec = Record("alice", stale);
    const size_t at = rec.find("&lasttime=") + 10;
    rec.replace(at, rec.find('&', at) - at, std::to_string(corekit::NowUnix() - 40));
    ASSERT_EQ(raw->Do({"HSET", prefix + "alice", stale, rec}).first.kind, redis::Reply::kInteger);
    ASSERT_FALSE(p->Login(LoginText("s4", "pw")).second);
    for (const char* sid : {"s1", "s2", "s3", "s4"}) EXPECT_EQ(InSet("alice", sid), sid != std::string(stale)) << sid;
    Clean();
    Put("alice", R"({"fpass":"pw","fstate":1,"fmaxonline":3})");
  }
}

TEST_F(AuthRedisTest, PushedOutSessionReturnsWhenThereIsRoom) {
  Put("alice", kAlice);
  auto p = Make();
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  ASSERT_FALSE(p->Login(LoginText("s2", "pw")).second);
  p->Logout("sid=s2&user=alice&reason=gone");
  EXPECT_FALSE(p->Ping("sid=s1&user=alice").second);
  EXPECT_TRUE(InSet("alice", "s1"));
}

TEST_F(AuthRedisTest, NegativeLimitAdmitsLoginsButNoStrayPing) {
  Put("alice", R"({"fpass":"pw","fstate":1,"fmaxonline":-1})");
  auto p = Make();
  for (const char* sid : {"s1", "s2", "s3"}) ASSERT_FALSE(p->Login(LoginText(sid, "pw")).second);
  EXPECT_EQ(SetSize("alice"), 3);
  raw->Do({"SREM", prefix + "alice-session", "s3"});
  EXPECT_EQ(p->Ping("sid=s3&user=alice").second.Error(), "SESSION已经下线, alice:s3");
}

TEST_F(AuthRedisTest, StoppedAccountPingEndsTheSession) {
  Put("alice", kAlice);
  auto p = Make();
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  Put("alice", R"({"fpass":"pw","fstate":2})");
  p->RemoveUserPojo("alice");
  EXPECT_EQ(p->Ping("sid=s1&user=alice").second.Error(), "帐号已经停用, alice");
  EXPECT_FALSE(InSet("alice", "s1"));
}

TEST_F(AuthRedisTest, ParallelPingsOfOneSession) {
  Put("alice", kAlice);
  auto p = Make();
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; i++) {
        if (p->Ping("sid=s1&user=alice&data=t" + std::to_string(t)).second) failed++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(SetSize("alice"), 1);
  EXPECT_EQ(p->loadUser("alice").first->Online.load(), 1);
}

TEST_F(AuthRedisTest, OfflineCheckReleasesSilentSessions) {
  Put("alice", R"({"fpass":"pw","fstate":1})");
  auto p = Make();
  corekit::ScopedTestClock clock;
  ASSERT_FALSE(p->Login(LoginText("old", "pw")).second);
  clock.Advance(56 * corekit::Second);
  ASSERT_FALSE(p->Login(LoginText("new", "pw")).second);
  clock.Advance(5 * corekit::Second);
  p->checkOffline();
  EXPECT_EQ(p->onlinecnt.load(), 1);
  EXPECT_TRUE(tasks::Eventually([&] { return !InSet("alice", "old"); }));
  EXPECT_TRUE(InSet("alice", "new"));
  // The reason is recorded once Redis has let the session go.
  auto reason = [&] {
    auto u = p->loadUser("alice").first;
    std::shared_lock r(u->lk);
    return u->Reason;
  };
  EXPECT_TRUE(tasks::Eventually([&] { return reason().find(":超时未收到PING") != std::string::npos; })) << reason();
}

// A sweep that released a live rover's session (its pings held up by a
// Redis outage) is undone by its next ping: the record is whole again, made
// from what the front end says of the rover, never an empty one.
TEST_F(AuthRedisTest, APingAfterItsSessionWasReleasedRecordsItWhole) {
  Put("alice", R"({"fpass":"pw","fstate":1})");
  auto p = Make();
  ASSERT_FALSE(p->Login(LoginText("s1", "pw") + "&pinginterval=60000").second);
  auto u = p->loadUser("alice").first;
  ASSERT_TRUE(u);
  ASSERT_TRUE(p->RemoveUserSession(u, "s1", "超时未收到PING", 0));
  ASSERT_EQ(Record("alice", "s1"), "");
  ASSERT_FALSE(
      p->Ping("sid=s1&user=alice&reqservice=RTCM32&from=1.2.3.4:9&useragent=NTRIP+x&pinginterval=60000").second);
  EXPECT_TRUE(InSet("alice", "s1"));
  const std::string rec = Record("alice", "s1");
  for (const char* field : {"&fromip=1.2.3.4:9&", "&pinginterval=60000&", "&reqservice=RTCM32&", "&useragent=NTRIP+x&"}) {
    EXPECT_NE(rec.find(field), std::string::npos) << field << " in " << rec;
  }
}

// A session another instance wrote and stopped pinging at lastSecs, as
// a crashed instance leaves it.
std::string LeftRecord(int64_t lastSecs) {
  return "starttime=" + std::to_string(lastSecs) + "&fromip=9.9.9.9:1&lasttime=" + std::to_string(lastSecs) +
         "&pinginterval=60000&reqservice=R&useragent=&logindata=&data=";
}

TEST_F(AuthRedisTest, LoginOfAFullAccountDropsSessionsThatMissedTheirPingsInsteadOfALiveOne) {
  Put("alice", R"({"fpass":"pw","fstate":1,"fmaxonline":2})");
  auto p = Make(R"("notifyPub":{"conntype":"testnode","addr":"kick-stale","topic":"kick"})");
  auto node = sputils::testing::Newest();
  ASSERT_TRUE(node);
  const int64_t now = corekit::NowUnix();
  raw->Do({"SADD", prefix + "alice-session", "dead"});
  raw->Do({"HSET", prefix + "alice", "dead", LeftRecord(now - 121)});
  // Its fromip must not stand for the record's own ping time.
  raw->Do({"SADD", prefix + "alice-session", "forged"});
  raw->Do({"HSET", prefix + "alice", "forged",
           "starttime=1&fromip=x&lasttime=" + std::to_string(now) + "&lasttime=" + std::to_string(now - 500) +
               "&pinginterval=60000&reqservice=R&useragent=&logindata=&data="});
  ASSERT_FALSE(p->Login(LoginText("live", "pw")).second);
  EXPECT_FALSE(InSet("alice", "dead"));
  EXPECT_EQ(Record("alice", "dead"), "");
  EXPECT_FALSE(InSet("alice", "forged"));
  ASSERT_FALSE(p->Login(LoginText("next", "pw")).second);
  EXPECT_TRUE(InSet("alice", "live"));
  EXPECT_TRUE(InSet("alice", "next"));
  EXPECT_TRUE(node->Taken().empty());
  // A third login pushes out one of the two live ones.
  ASSERT_FALSE(p->Login(LoginText("third", "pw")).second);
  EXPECT_EQ(SetSize("alice"), 2);
  EXPECT_EQ(node->Taken().size(), 1u);
}

TEST_F(AuthRedisTest, AnyInstanceSweepDropsStaleSessionsOfAccountsItNeverServed) {
  Put("bob", R"({"fpass":"pb","fstate":1})");
  const int64_t now = corekit::NowUnix();
  for (const auto& [sid, last] : {std::pair<std::string, int64_t>{"gone", now - 121}, {"quiet", now - 100}}) {
    raw->Do({"SADD", prefix + "bob-session", sid});
    raw->Do({"HSET", prefix + "bob", sid, LeftRecord(last)});
  }
  raw->Do({"SADD", prefix + "bob-session", "norecord"});
  // Not an account: left alone.
  raw->Do({"SADD", prefix + "other-session", "x"});
  auto p = Make();
  p->checkOffline();
  EXPECT_FALSE(InSet("bob", "gone"));
  EXPECT_FALSE(InSet("bob", "norecord"));
  EXPECT_EQ(Record("bob", "gone"), "");
  EXPECT_TRUE(InSet("bob", "quiet"));
  EXPECT_EQ(raw->Do({"SCARD", prefix + "other-session"}).first.integer, 1);
}

TEST_F(AuthRedisTest, CloseReleasesTheSessionsItHoldsAndNoOthers) {
  Put("alice", R"({"fpass":"pw","fstate":1,"fmaxonline":5})");
  Put("bob", R"({"fpass":"pb","fstate":1})");
  // A session of another instance on the same account.
  raw->Do({"SADD", prefix + "alice-session", "elsewhere"});
  auto p = Make();
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  ASSERT_FALSE(p->Login(LoginText("s2", "pw")).second);
  ASSERT_FALSE(p->Login("sid=b1&user=bob&pass=pb").second);
  ASSERT_EQ(SetSize("alice"), 3);
  p->Close();
  EXPECT_EQ(SetSize("alice"), 1);
  EXPECT_TRUE(InSet("alice", "elsewhere"));
  EXPECT_EQ(SetSize("bob"), 0);
  EXPECT_EQ(Record("alice", "s1"), "");
  EXPECT_EQ(Record("bob", "b1"), "");
}

TEST_F(AuthRedisTest, UpkeepDropsAccountsWithoutRecentPings) {
  Put("alice", R"({"fpass":"pw","fstate":1})");
  Put("bob", R"({"fpass":"pb","fstate":1})");
  auto p = Make(R"("localCacheLive":"2h")");
  corekit::ScopedTestClock clock;
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  ASSERT_FALSE(p->Ping("sid=s1&user=alice").second);
  Http(api + "/query?clientid=bob");
  auto cached = [&] {
    auto v = p->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=1")));
    return std::any_cast<wrapper::SuperValue>(v).Length();
  };
  ASSERT_EQ(cached(), 2);
  p->Upkeep();  // bob never pinged
  EXPECT_EQ(cached(), 1);
  // Logged out first: a session left to time out would be released on the
  // workers while the cache is checked, and its release reads the account
  // afresh.
  p->Logout("sid=s1&user=alice");
  clock.Advance(2 * corekit::Hour + corekit::Second);
  p->Upkeep();
  EXPECT_EQ(cached(), 0);
}

// Reads and requests naming accounts Redis does not hold keep nothing: only
// an account that exists enters the cache.
TEST_F(AuthRedisTest, UnknownNamesLeaveNothingInTheCache) {
  Put("bob", R"({"fpass":"pb","fstate":1})");
  auto p = Make();
  auto cached = [&] {
    auto v = p->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=1")));
    return std::any_cast<wrapper::SuperValue>(v).Length();
  };
  for (int i = 0; i < 50; i++) {
    const std::string user = "nobody" + std::to_string(i);
    const std::string sid = "s" + std::to_string(i);
    EXPECT_NE(Json(api + "/query?clientid=" + user).find(R"("code":-1)"), std::string::npos) << user;
    EXPECT_TRUE(p->Login("sid=" + sid + "&user=" + user + "&pass=x&reqservice=RTCM32").second) << user;
    p->Ping("sid=" + sid + "&user=" + user);
  }
  EXPECT_EQ(cached(), 0);
  Http(api + "/query?clientid=bob");
  Http(api + "/query?clientid=bob");
  EXPECT_EQ(cached(), 1);
}

TEST_F(AuthRedisTest, PingsPassWhileRedisIsDown) {
  redis::OwnRedisServer own;
  ASSERT_TRUE(own.Start()) << "redis-server did not start";
  auto p = MakeAuthPlg("auth-own", own.Addr(), prefix, api);
  made.push_back(p);
  redis::RedisClient direct({own.Addr(), "", ""});
  ASSERT_FALSE(PutAccount(direct, prefix, "alice", kAlice));
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  own.Kill();
  for (int i = 0; i < 3; i++) EXPECT_FALSE(p->Ping("sid=s1&user=alice").second) << i;
  p->RemoveUserPojo("alice");  // the record must be read again: that fails too
  EXPECT_FALSE(p->Ping("sid=s1&user=alice").second);
  EXPECT_TRUE(p->Login(LoginText("s2", "pw")).second);
  ASSERT_TRUE(own.Start());
  ASSERT_FALSE(PutAccount(direct, prefix, "alice", kAlice));
  EXPECT_TRUE(tasks::Eventually([&] {
    return !p->Ping("sid=s1&user=alice").second &&
           direct.Do({"SISMEMBER", prefix + "alice-session", "s1"}).first.integer == 1;
  }));
  EXPECT_FALSE(p->Login(LoginText("s3", "pw")).second);
}

TEST_F(AuthRedisTest, HttpRoutesAndTheirErrorCodes) {
  Put("alice", R"({"fpass":"pw","fstate":1,"fowneruserid":"own","attr":"x","fappkey":"k"})");
  auto p = Make();
  EXPECT_EQ(Json(api + "/login?clientid=alice"), R"({"code":-1,"errcode":101,"msg":"缺少sessionid"})");
  EXPECT_EQ(Json(api + "/login?sessionid=h1&clientid=alice&pass=bad"),
            R"({"code":-1,"errcode":102,"msg":"用户密码错误!"})");
  EXPECT_EQ(Json(api + "/login?sessionid=h1&clientid=alice&pass=pw&ping-interval=5"),
            R"({"code":0,"traceflag":0,"exptime":-62135596800,"userid":"own","attr":"x","appattr":"","appkey":"k"})");
  EXPECT_NE(Record("alice", "h1").find("pinginterval=60000"), std::string::npos);
  Http(api + "/login?sessionid=h2&clientid=alice&pass=pw&ping-interval=30");
  EXPECT_NE(Record("alice", "h2").find("pinginterval=30000"), std::string::npos);
  EXPECT_EQ(Json(api + "/ping?sessionid=h1&clientid=alice&sendbytes=5"), R"({"code":0})");
  EXPECT_EQ(Json(api + "/ping?clientid=alice"), R"({"code":-1,"errcode":102,"msg":"参数异常:SessionID为空"})");
  EXPECT_EQ(Json(api + "/logout?sessionid=h1"), R"({"code":-1,"msg":"期望账号类型为空"})");
  EXPECT_EQ(Json(api + "/logout?sessionid=h1&clientid=alice&disinfo=bye"), R"({"code":0})");
  EXPECT_FALSE(InSet("alice", "h1"));
  EXPECT_EQ(Json(api + "/query?clientid=alice"),
            R"({"code":0,"traceflag":0,"exptime":-62135596800,"userid":"own","attr":"x","appattr":"","appkey":"k"})");
  EXPECT_EQ(Json(api + "/query?clientid=nobody"), R"({"code":-1,"msg":"重载用户[nobody]信息异常:用户不存在"})");
  EXPECT_EQ(Json(api + "/login", "OPTIONS"), "succ");

  // The control plugin's operation: action 1 pings, with state 1 releases.
  for (auto [query, member] : {std::pair{"action=1&sessionid=h2&clientid=alice", true},
                               std::pair{"action=1&state=1&sessionid=h2&clientid=alice", false}}) {
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("GET", std::string("/plug/do?") + query);
    plgnet::PlgHttpRec rec(&w, &r);
    plgnet::WriteHttpResult(rec, p->OnHttpDo(rec));
    EXPECT_EQ(Plain(w.Body), R"({"code":0})") << query;
    EXPECT_EQ(InSet("alice", "h2"), member) << query;
  }
}

TEST_F(AuthRedisTest, CloseRemovesOnlyItsOwnRoutes) {
  auto first = Make();
  auto second = Make("", api);  // the same paths: the first keeps them
  auto other = Make("", api + "-other");
  second->Close();
  EXPECT_EQ(Http(api + "/query?clientid=x").Code, 200);
  first->Close();
  EXPECT_EQ(Http(api + "/query?clientid=x").Code, 404);
  EXPECT_EQ(Http(api + "-other/query?clientid=x").Code, 200);

  // A new prefix moves the routes.
  auto [c, err] = wrapper::NewSVFromBuf(R"({"redisConf":"addr=)" + addr + R"(","api-prefix":")" + api + R"(-moved"})");
  ASSERT_FALSE(err);
  other->ReloadConf(c);
  EXPECT_EQ(Http(api + "-other/query?clientid=x").Code, 404);
  EXPECT_EQ(Http(api + "-moved/query?clientid=x").Code, 200);
}

TEST_F(AuthRedisTest, ValueAndActionRequests) {
  Put("alice", R"({"fpass":"pw","fstate":1,"fowneruserid":"own"})");
  auto p = Make();
  auto v =
      p->GetValue(1, corekit::MakeArgs(corekit::StrMap{{"sessionid", "v1"}, {"clientid", "alice"}, {"pass", "pw"}}));
  const auto* m = std::any_cast<corekit::StrMap>(&v);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->at("userid"), "own");
  EXPECT_EQ(m->at("exptime"), "-62135596800");
  auto refused = p->GetValue(1, corekit::MakeArgs(corekit::StrMap{{"clientid", "alice"}}));
  EXPECT_EQ(std::any_cast<corekit::Error>(refused).Error(), "缺少sessionid参数");
  EXPECT_FALSE(p->GetValue(2, {}).has_value());
  EXPECT_EQ(p->OperaAction(2, corekit::MakeArgs(corekit::StrMap{{"clientid", "alice"}})).Error(), "sessionid为空");
  EXPECT_FALSE(p->OperaAction(1, corekit::MakeArgs(corekit::StrMap{{"sessionid", "v1"}, {"clientid", "alice"}})));
  EXPECT_FALSE(p->OperaAction(2, corekit::MakeArgs(corekit::StrMap{{"sessionid", "v1"}, {"clientid", "alice"}})));
  EXPECT_FALSE(InSet("alice", "v1"));
}

// Notice endpoint: answers "code" -1 to the first `refuse` notices.
class NoticeServer {
 public:
  explicit NoticeServer(int refuse)
      : refuse_(refuse), srv_(httpserver::HandlerOf([this](httpserver::ResponseWriter& w, httpserver::Request& r) {
          std::lock_guard l(mu_);
          bodies_.push_back(r.ReadBody().first);
          std::string reply =
              bodies_.size() <= static_cast<size_t>(refuse_) ? R"({"code":-1,"msg":"later"})" : R"({"code":0})";
          w.Write(reply);
        })) {}
  std::string URL() const { return srv_.URL("/n"); }
  std::vector<std::string> Bodies() {
    std::lock_guard l(mu_);
    return bodies_;
  }

 private:
  const int refuse_;
  std::mutex mu_;
  std::vector<std::string> bodies_;
  httpserver::testing::TestServer srv_;
};

TEST_F(AuthRedisTest, FirstLoginActivatesAndARefusedNoticeIsSentAgain) {
  NoticeServer notices(1);
  Put("alice", R"({"fpass":"pw","fstate":0,"factivetype":1,"fdura":"2"})");
  auto p = Make(R"("activeUrl":")" + notices.URL() + "\"");
  p->noticeRetryDelay = 200 * corekit::Millisecond;
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  EXPECT_EQ(p->loadUser("alice").first->Record().State, kStateInUse);
  // No other notice comes: the retry's own timer sends it.
  ASSERT_TRUE(tasks::Eventually([&] { return notices.Bodies().size() == 2; }));
  auto [v, err] = wrapper::NewSVFromBuf(notices.Bodies()[1]);
  ASSERT_FALSE(err);
  EXPECT_EQ(v.AsInt64("state", 0), 1);
  EXPECT_EQ(v.StringByName("user", ""), "alice");
  EXPECT_FALSE(v.StringByName("exptime", "").empty());
  EXPECT_FALSE(p->Ping("sid=s1&user=alice").second);
}

TEST_F(AuthRedisTest, InactiveAccountWithoutSelfActivationEndsAtItsFirstPing) {
  Put("alice", R"({"fpass":"pw","fstate":0,"factivetype":0})");
  auto p = Make();
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  EXPECT_EQ(p->Ping("sid=s1&user=alice").second.Error(), "帐号已经停用, alice");
}

TEST_F(AuthRedisTest, SDKAuthBindsTheFirstDevice) {
  NoticeServer binds(0);
  Put("alice", R"({"fpass":"pw","fstate":1,"fappkey":"k","fappsecret":"s","attr":"t"})");
  Put("bob", R"({"fpass":"pb","fstate":1,"fappkey":"kb","fappsecret":"sb","fbindtype":0})");
  Put("carl", R"({"fpass":"pc","fstate":0,"factivetype":0,"fappkey":"kc","fappsecret":"sc"})");
  auto p = Make(R"("bindUrl":")" + binds.URL() + "\"");
  auto sdk = [&](const std::string& q) { return Json(api + "/sdkauth?" + q); };
  EXPECT_EQ(sdk("appkey=k&appsecret=s"), R"({"code":-1,"errcode":1,"msg":"参数不完整"})");
  EXPECT_EQ(sdk("deviceid=D1&appkey=k&appsecret=s"), R"({"code":-1,"errcode":14,"msg":"绑定失败"})");
  for (const char* user : {"alice", "bob", "carl"}) Http(api + "/query?clientid=" + user);  // into the cache
  EXPECT_EQ(sdk("deviceid=D9&appkey=kb&appsecret=sb"), R"({"code":-1,"errcode":11,"msg":"绑定失败"})");
  // Bound, but not activated.
  EXPECT_EQ(sdk("deviceid=D3&appkey=kc&appsecret=sc"), R"({"code":-1,"errcode":12,"msg":"账号未激活"})");
  EXPECT_EQ(sdk("deviceid=D3&appkey=kc&appsecret=sc"), R"({"code":-1,"errcode":12,"msg":"账号未激活"})");
  const std::string ok = R"({"code":0,"user":"alice","pass":"pw","attr":"t","appattr":"","appkey":"k"})";
  EXPECT_EQ(sdk("deviceid=D1&appkey=k&appsecret=s&devicetype=phone"), ok);
  EXPECT_EQ(sdk("deviceid=D1&appkey=k&appsecret=s"), ok);
  EXPECT_EQ(sdk("deviceid=D1&appkey=k&appsecret=bad"), R"({"code":-1,"errcode":10,"msg":"app认证失败"})");
  EXPECT_EQ(sdk("deviceid=D2&appkey=k&appsecret=s"), R"({"code":-1,"errcode":14,"msg":"绑定失败"})");
  ASSERT_TRUE(tasks::Eventually([&] { return binds.Bodies().size() == 2; }));
  EXPECT_NE(binds.Bodies()[0].find(R"("deviceid":"D3")"), std::string::npos);
  auto [v, err] = wrapper::NewSVFromBuf(binds.Bodies()[1]);
  ASSERT_FALSE(err);
  EXPECT_EQ(v.StringByName("deviceid", ""), "D1");
  EXPECT_EQ(v.StringByName("devicetype", ""), "phone");
  EXPECT_EQ(v.StringByName("user", ""), "alice");
  // Logins of the bound account now need the device.
  EXPECT_EQ(p->Login("sid=x&user=alice&pass=pw&useragent=other").second.Error(), "设备ID不匹配");
}

// An account without an app key and secret is bound by no key: the empty
// key of a request matches nothing, and no password comes back.
TEST_F(AuthRedisTest, SDKAuthBindsNoAccountWithoutAKey) {
  Put("dora", R"({"fpass":"pd","fstate":1})");
  Put("ed", R"({"fpass":"pe","fstate":1,"fappkey":"ke"})");
  auto p = Make();
  for (const char* user : {"dora", "ed"}) Http(api + "/query?clientid=" + user);  // into the cache
  for (const char* q : {"deviceid=D1", "deviceid=D1&appkey=&appsecret=", "deviceid=D1&appkey=ke",
                        "deviceid=D1&appkey=ke&appsecret="}) {
    EXPECT_EQ(Json(api + "/sdkauth?" + q), R"({"code":-1,"errcode":1,"msg":"参数不完整"})") << q;
  }
  EXPECT_TRUE(p->loadUser("dora").first->Record().DeviceID.empty());
  EXPECT_TRUE(p->loadUser("ed").first->Record().DeviceID.empty());
}

TEST_F(AuthRedisTest, StatusPagesMaskSecrets) {
  Put("alice", R"({"fpass":"pw","fstate":1,"fappsecret":"s","fmaxonline":5})");
  auto p = Make();
  ASSERT_FALSE(p->Login(LoginText("s1", "pw")).second);
  ASSERT_FALSE(p->Login(LoginText("s2", "pw")).second);
  // s2 last pinged long ago.
  raw->Do({"HSET", prefix + "alice", "s2", "starttime=1000&lasttime=1000&pinginterval=60000"});
  auto page = [&](const std::string& q) {
    auto v = p->DoStatusRequestRequest(corekit::MakeArgs(q));
    return std::any_cast<wrapper::SuperValue>(v).AsJSONBytesEx(false, false);
  };
  const std::string detail = page("type=4&user=alice");
  EXPECT_NE(detail.find(R"("pass":"********")"), std::string::npos) << detail;
  EXPECT_NE(detail.find(R"("S-s1":)"), std::string::npos) << detail;
  EXPECT_EQ(detail.find(R"("S-s2":)"), std::string::npos) << detail;
  EXPECT_NE(detail.find(R"("online":"1/5")"), std::string::npos) << detail;
  EXPECT_FALSE(InSet("alice", "s2"));
  EXPECT_EQ(page("type=4"), R"({"code":-1,"msg":"请指定查询用户"})");

  const std::string accounts = page("type=1&n=0");
  EXPECT_NE(accounts.find(R"("user":"alice:********")"), std::string::npos) << accounts;
  EXPECT_NE(accounts.find(R"("appsecret":"********")"), std::string::npos) << accounts;
  EXPECT_EQ(accounts.find("pw"), std::string::npos) << accounts;
  EXPECT_NE(page("type=2&searchval=s1").find(R"("sessionid":"s1")"), std::string::npos);
  EXPECT_EQ(std::any_cast<std::string>(p->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=97&lvl=-1")))),
            R"({"code":0,"lvl":1})");

  auto withPass = MakeAuthPlg("auth-pass", addr + "&pass=hidden", prefix, api + "-pass");
  made.push_back(withPass);
  auto st =
      std::any_cast<wrapper::SuperValue>(withPass->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=99"))));
  EXPECT_EQ(st.StringByName("redis-inner", ""), "addr=" + addr + "&pass=********");
  const auto history = withPass->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=98")));
  const auto list = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(history);
  ASSERT_TRUE(list);
  // The first contact with Redis runs in the background.
  std::string text;
  EXPECT_TRUE(tasks::Eventually([&] {
    text = HistoryText(*list);
    return text.find("redis ping") != std::string::npos;
  })) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
}

TEST_F(AuthRedisTest, LoadsAccountListsIntoRedis) {
  getfrom::SetupPackage();
  const std::string dir = ::testing::TempDir();
  // The first load asks for changes since 2020-01-01 00:00:00.
  const std::string file = dir + "/accounts-2020-01-01+00%3A00%3A00.json";
  {
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(R"({"list":[{"fuser":"alice","fpass":"pw","fstate":1},{"fpass":"x"},{"fuser":"bob","名":"值"}]})", f);
    fclose(f);
  }
  const corekit::Time before = corekit::Now();
  auto p = Make(R"("reloadUrl":"file://)" + dir + R"(/accounts-{{lastreloadtime}}.json/")");
  // The load runs on the plugin's worker; its stamp is written last.
  ASSERT_TRUE(tasks::Eventually([&] { return !raw->Do({"HGET", prefix + "000-master", "lastreloadtime"}).second; }));
  auto st = std::any_cast<wrapper::SuperValue>(p->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=99"))));
  EXPECT_EQ(raw->Do({"HGET", prefix + "alice", "info"}).first.str, R"({"fuser":"alice","fpass":"pw","fstate":1})")
      << st.AsJSONBytesEx(false, false);
  EXPECT_EQ(raw->Do({"HGET", prefix + "bob", "info"}).first.str, R"({"fuser":"bob","名":"值"})");
  const int64_t stamp = std::stoll(raw->Do({"HGET", prefix + "000-master", "lastreloadtime"}).first.str);
  EXPECT_GE(stamp, before.Unix() - 61);
  EXPECT_LE(stamp, corekit::Now().Unix() - 59);
  EXPECT_FALSE(p->Login("sid=f1&user=alice&pass=pw").second);

  EXPECT_EQ(p->ReloadDatalist(R"({"code":-1,"msg":"no"})", 0), -1);
  EXPECT_EQ(p->ReloadDatalist("not json", 0), -1);
  EXPECT_EQ(p->ReloadDatalist(R"({"list":5})", 0), -1);
  EXPECT_EQ(p->ReloadDatalist(R"([{"fuser":"carl"}])", 0), 1);
  std::remove(file.c_str());
}

}  // namespace
}  // namespace authredis
