#include "hux/plg/plgutils/obj_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/tasks/test_waits.h"
#include "corekit/under_ci.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/plg/plgutils/plug_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace plgutils {
namespace {

namespace fs = std::filesystem;

constexpr char kAccounts[] = R"({"list":[
  {"id":"acc1","data":{"user":"u1","password":"p1"}},
  {"id":"acc2","num":"2","data":"{\"user\":\"u2\",\"password\":\"p2\"}","matchpartial":"east"},
  {"id":"","data":{}},
  {"data":{}}
]})";

class ObjStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(srv.Listening());
    httpmux::CheckDefaultHttpServeMux();  // the router the API goes on
    dir = fs::path(::testing::TempDir()) / ("obj_storage_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    file = (dir / "cache" / "accounts.json").string();
    srv.Set("/accounts", kAccounts);
    plug->SetPlugID("pool1");
  }
  void TearDown() override {
    plug->Close();
    fs::remove_all(dir);
  }
  void Conf(const std::string& extra = "") {
    plug->ReloadConf(testing::Tree(R"({"api-prefix":"/pool","url":")" + srv.URL("/accounts") + R"(/","local-file":")" +
                                   file + "\"" + extra + "}"));
  }
  // The reply of an API call to the default router.
  wrapper::SuperValue Api(const std::string& target, const std::string& body = "") {
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("POST", target, body);
    httpmux::CheckDefaultHttpServeMux()->ServeHTTP(w, r);
    return testing::Tree(w.Body);
  }
  wrapper::SuperValue Get(const std::string& req) {
    std::any got = plug->GetValue(1, {std::any(testing::Tree(req))});
    if (const auto* err = std::any_cast<corekit::Error>(&got)) {
      auto e = wrapper::NewSVObject();
      e.SetKeyString("err", err->Error());
      return e;
    }
    return std::any_cast<wrapper::SuperValue>(got);
  }
  std::string GotID(const std::string& req) {
    auto r = Get(req);
    return r.Exists("err") ? "err:" + r.StringByName("err", "") : r.StringByName("id", "");
  }
  std::vector<std::string> History() {
    return testing::HistoryTexts(testing::StatusPage(*plug, "type=98&n=100").body);
  }
  bool Logged(const std::string& part) {
    for (const auto& h : History()) {
      if (h.find(part) != std::string::npos) return true;
    }
    return false;
  }

  corekit::ScopedTestClock clock;
  testing::ReplyServer srv;
  fs::path dir;
  std::string file;
  std::shared_ptr<ObjStoragePlg> plug = std::make_shared<ObjStoragePlg>();
};

TEST_F(ObjStorageTest, LendsOverHTTPAfterTheFirstMinuteAndTakesBackWhatIsNotPinged) {
  Conf();
  auto st = testing::Tree(testing::StatusPage(*plug, "type=99&json=1").body);
  EXPECT_EQ(st.AsInt64("account-cnt", 0), 2);
  // The local copy holds account data: the owner's only.
  struct stat sb {};
  ASSERT_EQ(::stat(file.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600);
  EXPECT_EQ(corekit::ReadFile(file).first, kAccounts);
  EXPECT_FALSE(fs::exists(file + ".tmp"));

  auto refused = Api("/pool/get?sessionid=s1");
  EXPECT_EQ(refused.AsInt64("code", 0), -1);
  EXPECT_EQ(refused.AsInt64("errcode", 0), 102);
  EXPECT_EQ(refused.StringByName("msg", ""), "首次启动60秒内无法获取对象, 请稍等");
  EXPECT_EQ(Api("/pool/get").StringByName("msg", ""), "缺少sessionid");
  EXPECT_EQ(Api("/pool/ping?sessionid=s1").StringByName("msg", ""), "缺少对象id");

  clock.Advance(61 * corekit::Second);
  auto got = Api("/pool/get?sessionid=s1", R"({"requestdata":"rover 7","extra":1})");
  EXPECT_EQ(got.AsInt64("code", -1), 0);
  EXPECT_EQ(got.StringByName("id", ""), "acc1");
  EXPECT_EQ(got.StringByPath("data.user", ""), "u1");
  EXPECT_EQ(got.StringByName("requestdata", ""), "rover 7");
  EXPECT_EQ(got.AsInt64("extra", 0), 1);
  EXPECT_EQ(got.StringByName("match", "x"), "");
  EXPECT_EQ(plug->OnlineCount(), 1);
  EXPECT_NE(Api("/pool/get?sessionid=s1").StringByName("msg", "").find("[s1]已经获取了一个对象"), std::string::npos);

  // Status pages show the lent data with its password masked.
  const std::string page = testing::StatusPage(*plug, "type=1&json=1").body;
  EXPECT_EQ(page.find("p1"), std::string::npos) << page;
  EXPECT_NE(page.find("u1"), std::string::npos);
  EXPECT_EQ(testing::StatusPage(*plug, "type=1&json=1&searchval=p1").body, "[]");
  // The last list read, with a password in a member of JSON text too.
  const std::string last = testing::StatusPage(*plug, "type=97").body;
  EXPECT_EQ(last.find("p1"), std::string::npos) << last;
  EXPECT_EQ(last.find("p2"), std::string::npos) << last;
  EXPECT_NE(last.find("u2"), std::string::npos) << last;

  EXPECT_EQ(Api("/pool/ping?sessionid=s1&id=acc1", R"({"data":"alive"})").AsInt64("code", -1), 0);
  auto sessions = testing::Tree(testing::StatusPage(*plug, "type=2&json=1").body);
  ASSERT_EQ(sessions.Length(), 1);
  EXPECT_EQ(sessions.ValueByIndex(0).StringByName("pingdata", ""), "alive");
  EXPECT_EQ(Api("/pool/ping?sessionid=s9&id=acc1").StringByName("msg", ""), "SESSION已经下线, acc1:s9");
  EXPECT_EQ(Api("/pool/release?sessionid=s1&id=acc1&reason=done").AsInt64("code", -1), 0);
  EXPECT_EQ(plug->OnlineCount(), 0);
  EXPECT_TRUE(Logged("[s1][acc1]释放对象, reason:done"));

  ASSERT_EQ(Api("/pool/get?sessionid=s2&id=acc2").AsInt64("code", -1), 0);
  clock.Advance(59 * corekit::Second);
  plug->checkOffline();
  EXPECT_EQ(plug->OnlineCount(), 1);
  clock.Advance(2 * corekit::Second);
  plug->checkOffline();
  // The release lowers the count, then logs.
  EXPECT_TRUE(tasks::Eventually([&] { return Logged("[s2][acc2]释放对象, reason:超时未收到PING"); }));
  EXPECT_EQ(plug->OnlineCount(), 0);
  EXPECT_EQ(testing::Tree(testing::StatusPage(*plug, "type=4&json=1").body).Length(), 0);
}

// The pool keeps a Redis client of its own settings: pinged at every
// configuration and shown, without its password, on the status page.
TEST_F(ObjStorageTest, PingsItsRedisClientAndShowsItWithoutThePassword) {
  QUORIN_TEST_ENV_OR_SKIP(redis, "QUORIN_TEST_REDIS");
  Conf(R"(,"redis":{"addr":")" + redis + R"(","pass":"s3cret"})");
  EXPECT_TRUE(Logged("redis ping ") && !Logged("s3cret"));
  const std::string page = testing::StatusPage(*plug, "type=99&json=1").body;
  EXPECT_NE(page.find("\"redis-ops\""), std::string::npos) << page;
  EXPECT_EQ(page.find("s3cret"), std::string::npos) << page;
}

TEST_F(ObjStorageTest, TheSelectionPrefersMatchesTheLeastRecentAndOtherUsers) {
  srv.Set("/accounts", R"([{"id":"a","data":{"k":1}},{"id":"b","matchpartial":"east,west"},
    {"id":"c","matchpartial":"north"},{"id":"many","num":0,"state":1},{"id":"never","num":-1},{"id":"off","state":0}])");
  Conf();
  clock.Advance(61 * corekit::Second);
  EXPECT_EQ(GotID(R"({"sessionid":"m1","match":"west"})"), "b");
  EXPECT_EQ(GotID(R"({"sessionid":"m2","match":"west"})"), "a");  // b is full; a has no match text
  EXPECT_EQ(GotID(R"({"sessionid":"m3","match":"west"})"), "many");
  EXPECT_EQ(GotID(R"({"sessionid":"m4","id":"c","match":"west"})"), "c");  // by id, whatever the match
  EXPECT_EQ(GotID(R"({"sessionid":"m5","id":"never"})"), "err:获取失败:对象");
  EXPECT_EQ(GotID(R"({"sessionid":"m6","id":"gone"})"), "err:获取失败:对象不存在");
  EXPECT_EQ(GotID(R"({"sessionid":""})"), "err:缺少sessionid参数");

  // Released with a block, b stays out of the selection for 30 s.
  ASSERT_FALSE(plug->OperaAction(2, {std::any(testing::Tree(R"({"sessionid":"m1","id":"b","block-secs":30})"))}));
  ASSERT_FALSE(plug->OperaAction(2, {std::any(testing::Tree(R"({"sessionid":"m3","id":"many"})"))}));
  EXPECT_EQ(GotID(R"({"sessionid":"m7","match":"east"})"), "many");
  clock.Advance(31 * corekit::Second);
  EXPECT_EQ(GotID(R"({"sessionid":"m8","match":"east"})"), "b");

  // A user who had "many" last gets another object that has room.
  for (auto sid : {"m2", "m4", "m7", "m8"}) {
    std::string id = plug->checkGetSession(sid)->ObjectID();
    plug->OperaAction(2, {std::any(testing::Tree(R"({"sessionid":")" + std::string(sid) + R"(","id":")" + id + "\"}"))});
  }
  EXPECT_EQ(GotID(R"({"sessionid":"u1","requestuser":"bob","id":"many"})"), "many");
  EXPECT_NE(GotID(R"({"sessionid":"u2","requestuser":"bob"})"), "many");
  EXPECT_EQ(plug->OperaAction(1, {}).Error(), "非法的参数");
  EXPECT_EQ(plug->OperaAction(2, {std::any(testing::Tree(R"({"sessionid":"x"})"))}).Error(), "期望账号类型为空");
}

TEST_F(ObjStorageTest, PingsReestablishLoansInTheFirstMinuteAndFullReloadsRetireLentObjects) {
  Conf();
  auto ping = [&](const std::string& sid, const std::string& id) {
    return plug->OperaAction(1, {std::any(testing::Tree(R"({"sessionid":")" + sid + R"(","id":")" + id + "\"}"))});
  };
  EXPECT_FALSE(ping("old", "acc1"));
  EXPECT_EQ(plug->OnlineCount(), 1);
  EXPECT_EQ(ping("x", "nope").Error(), "对象不存在, nope");

  // The list service drops acc1 while it is lent and acc2 while it is not.
  srv.Set("/accounts", R"([{"id":"acc3"}])");
  plug->ReloadConf(testing::Tree(R"({"url":")" + srv.URL("/accounts?v=2") + "\"}"));
  EXPECT_EQ(ping("old", "acc1").Error(), "对象不可用, acc1");
  EXPECT_FALSE(plug->checkGetPojo("acc2", false));
  ASSERT_TRUE(plug->checkGetPojo("acc1", false));
  plug->ObjectRelease("old", "acc1", "bye", -1);
  plug->ReloadData(1);
  EXPECT_FALSE(plug->checkGetPojo("acc1", false));
  // The file held the old list: the new one replaced it.
  EXPECT_EQ(corekit::ReadFile(file).first, R"([{"id":"acc3"}])");

  // A refused list changes nothing.
  srv.Set("/accounts", R"({"code":-1,"msg":"denied"})");
  EXPECT_EQ(plug->ReloadDatalist(R"({"code":-1,"msg":"denied"})", 1), -1);
  EXPECT_NE(plug->LastWarn().find("denied"), std::string::npos);
  EXPECT_EQ(plug->ReloadDatalist(R"({"list":{"id":"x"}})", 1), -1);
  EXPECT_NE(plug->LastWarn().find("list非法的数组对象, 忽略加载"), std::string::npos);
  EXPECT_TRUE(plug->checkGetPojo("acc3", false));
}

TEST_F(ObjStorageTest, ReloadsWithoutNewDataKeepTheFileAndThePool) {
  // The service answers what the file holds: the file is not rewritten.
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << kAccounts;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  plug->ReloadConf(testing::Tree(R"({"url":")" + srv.URL("/accounts?t=$lastuptime$") + R"(","local-file":")" + file +
                                 "\"}"));
  EXPECT_EQ(plug->checkGetPojo("acc2", false)->GetObjectData().StringByName("user", ""), "u2");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  srv.Set("/accounts", "");
  plug->ReloadData(0);
  EXPECT_NE(plug->LastReloadMsg().find("帐号数据未发生变化，有效账号:2"), std::string::npos) << plug->LastReloadMsg();

  fs::remove(file);
  plug->ReloadData(0);
  EXPECT_EQ(plug->LastWarn(), "数据不存在");
  EXPECT_TRUE(plug->checkGetPojo("acc1", false));

  clock.Advance(61 * corekit::Second);
  ASSERT_EQ(GotID(R"({"sessionid":"s1","requestuser":"ann"})"), "acc1");
  ASSERT_EQ(GotID(R"({"sessionid":"s2","requestuser":"bob"})"), "acc2");
  EXPECT_EQ(testing::Tree(testing::StatusPage(*plug, "type=1&json=1&n=0").body).Length(), 1);
  EXPECT_EQ(testing::StatusPage(*plug, "type=3").body, "OK");
  EXPECT_EQ(testing::StatusPage(*plug, "type=1&json=1&searchval=acc1").body.find("ann"), std::string::npos);
}

TEST_F(ObjStorageTest, ACounterThatWouldFallBelowZeroIsLoggedAndHeldAtZero) {
  Conf();
  clock.Advance(61 * corekit::Second);
  ASSERT_EQ(GotID(R"({"sessionid":"s1","id":"acc1"})"), "acc1");
  {
    auto pojo = plug->checkGetPojo("acc1", false);
    std::unique_lock lock(pojo->lk);
    pojo->UsageNum = 0;  // out of step with its sessions
  }
  plug->ObjectRelease("s1", "acc1", "r", -1);
  EXPECT_TRUE(Logged("[BUG]UsageNum:-1"));
  std::shared_lock lock(plug->checkGetPojo("acc1", false)->lk);
  EXPECT_EQ(plug->checkGetPojo("acc1", false)->UsageNum, 0);
}

TEST_F(ObjStorageTest, ScheduledReloadsAskForWhatChangedSinceTheLastLoad) {
  srv.Set("/accounts", kAccounts);
  plug->ReloadConf(testing::Tree(R"({"url":")" + srv.URL("/accounts?since=$lastuptime$") + "\"}"));
  EXPECT_NE(plug->LastReloadMsg().find("url:" + srv.URL("/accounts?since=1980-01-01+00%3A00%3A00")),
            std::string::npos)
      << plug->LastReloadMsg();
  srv.Set("/accounts", R"([{"id":"acc9"}])");
  plug->ReloadData(0);
  EXPECT_EQ(plug->LastReloadMsg().find("1980"), std::string::npos) << plug->LastReloadMsg();
  // A scheduled load merges: nothing is removed.
  EXPECT_TRUE(plug->checkGetPojo("acc1", false));
  EXPECT_TRUE(plug->checkGetPojo("acc9", false));
}

}  // namespace
}  // namespace plgutils
