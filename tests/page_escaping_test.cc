// Text a rover sends, from outside: a user name with a line break and a tag
// makes no second log line and no markup on the status pages; a rover's
// user name, agent and mount name show as text on the caster's pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "ntrip_peer.h"
#include "quorin_testing.h"
#include "redis_cmd.h"

namespace {

using namespace quorin_testing;

constexpr const char* kTagUser = "<img src=x onerror=alert(1)>";
constexpr const char* kForged = "[2026-01-01 00:00:00] [WARN] forged <img src=x onerror=alert(1)>";

class PageEscapingTest : public RedisScenario {
 protected:
  PageEscapingTest() : RedisScenario("page-escaping") { keys = {"eve", kTagUser, std::string(kTagUser) + "-session"}; }
  std::string list() const {
    return R"([{"id":"auth","type":"corsauth.redis","conf":{"redisConf":"addr=)" + redisAddr +
           R"(","redisKeyPrefix":")" + prefix + R"(","api-prefix":"/auth"}}])";
  }
  // Every line the process wrote: its output and its log files.
  std::string allLogged() {
    std::string all = output();
    std::error_code ec;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir / "log", ec)) {
      if (f.is_regular_file(ec)) all += readText(f.path());
    }
    return all;
  }
  // No page the browser renders holds markup from outside or hands its data
  // to the HTML parser; the text shows, escaped, in the page's data.
  static void expectTextOnly(const Reply& page, const std::string& escaped) {
    for (const char* bad : {"<img", "<svg", "<b>", "innerHTML", "eval("}) {
      EXPECT_EQ(page.body.find(bad), std::string::npos) << bad << " in " << page.body;
    }
    EXPECT_NE(page.body.find(escaped), std::string::npos) << page.body;
  }
  static bool aLineStartsWith(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(PageEscapingTest, ForgedUserNameStaysInItsLineAndIsNoMarkup) {
  writeList(list());
  start();
  ASSERT_TRUE(eventually([&] { return httpDo(port, "POST", "/auth/query", R"({"clientid":"x"})").status != 404; }))
      << output();
  const std::string body = R"({"sessionid":"s1","clientid":"eve\n)" + std::string(kForged) + R"(","pass":"x"})";
  EXPECT_NE(httpDo(port, "POST", "/auth/login", body).body.find(R"("code":-1)"), std::string::npos);

  ASSERT_TRUE(eventually([&] { return allLogged().find("forged <img") != std::string::npos; })) << allLogged();
  EXPECT_FALSE(aLineStartsWith(allLogged(), "[2026-01-01")) << allLogged();

  for (const char* page : {"/plug/auth/status?type=99", "/plug/auth/status?type=1", "/plug/auth/status"}) {
    SCOPED_TRACE(page);
    Reply r = httpDo(port, "GET", page);
    EXPECT_EQ(r.body.find("<img"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("innerHTML"), std::string::npos) << r.body;
  }
}

TEST_F(PageEscapingTest, RoverNamesAgentsAndMountsShowAsText) {
  ASSERT_EQ(redisCmd(redisPort, {"HSET", prefix + kTagUser, "info", R"({"fpass":"pw","fstate":1,"fmaxonline":2})"}),
            ":1\r\n");
  writeList(R"([{"id":"auth","type":"corsauth.redis","conf":{"redisConf":"addr=)" + redisAddr +
            R"(","redisKeyPrefix":")" + prefix + R"("}},)"
            R"({"id":"aio","type":"plgs.aio.caster","conf":{"addr":"127.0.0.1:0","auth":"auth",)"
            R"("status":{"templ":"{\"user\":\"{{user}}\",\"ua\":\"{{useragent}}\",\"mp\":\"{{mp}}\"}"},)"
            R"("bypass":[{"id":"g1","default":true,"list":[)"
            R"({"id":"m1","connstr":"conntype=ntripclient&connstr=127.0.0.1:1&mountpoint=X"}]}]}}])");
  start();
  const int caster = awaitPort(kCasterListens);
  ASSERT_TRUE(eventually([&] { return NtripPeer(caster).connected; })) << output();
  NtripPeer rover(caster);
  ASSERT_TRUE(rover.Send("GET /MP<b>3</b> HTTP/1.0\r\nUser-Agent: NTRIP <svg/onload=alert(2)>\r\n"
                         "Authorization: Basic PGltZyBzcmM9eCBvbmVycm9yPWFsZXJ0KDEpPjpwdw==\r\n\r\n"));
  ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n") << output();

  Reply sessions;
  ASSERT_TRUE(eventually([&] {
    sessions = httpDo(port, "GET", "/plug/aio/status?type=1&n=0");
    return sessions.body.find("onerror") != std::string::npos;
  })) << sessions.body;
  expectTextOnly(sessions, R"(\u003cimg src=x onerror=alert(1)\u003e)");
  expectTextOnly(sessions, R"(\u003csvg/onload=alert(2)\u003e)");
  expectTextOnly(sessions, R"(MP\u003cb\u003e3\u003c/b\u003e)");
}

}  // namespace
