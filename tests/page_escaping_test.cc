// Text a rover sends, from outside: a user name with a line break and a tag
// makes no second log line and no markup on the status pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "quorin_testing.h"
#include "redis_cmd.h"

namespace {

using namespace quorin_testing;

constexpr const char* kForged = "[2026-01-01 00:00:00] [WARN] forged <img src=x onerror=alert(1)>";

class PageEscapingTest : public RedisScenario {
 protected:
  PageEscapingTest() : RedisScenario("page-escaping") { keys = {"eve"}; }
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

}  // namespace
