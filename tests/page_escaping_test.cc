// Text a rover sends, from outside: a user name with a line break and a tag
// makes no second log line and no markup on the status pages; a rover's
// user name, agent and mount name, and an upstream caster's reply, show as
// text on the caster's pages.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "ntrip_peer.h"
#include "rtcm_frames.h"
#include "quorin_testing.h"
#include "redis_cmd.h"

namespace {

using namespace quorin_testing;

// An upstream caster on 127.0.0.1 that answers every request with reply
// and hangs up.
class FakeUpstream {
 public:
  explicit FakeUpstream(std::string reply) : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 16) != 0) return;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    serving_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        std::string head;
        char buf[1024];
        pollfd in{c, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && poll(&in, 1, 10000) > 0) {
          const ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) break;
          head.append(buf, static_cast<size_t>(n));
        }
        (void)!write(c, reply_.data(), reply_.size());
        close(c);
      }
    });
  }
  ~FakeUpstream() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  const std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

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

TEST_F(PageEscapingTest, RoverNamesAgentsMountsAndPeerRepliesShowAsText) {
  FakeUpstream upstream("ERROR <img src=x onerror=alert(5)>\r\n");
  ASSERT_NE(upstream.port(), 0);
  ASSERT_EQ(redisCmd(redisPort, {"HSET", prefix + kTagUser, "info", R"({"fpass":"pw","fstate":1,"fmaxonline":2})"}),
            ":1\r\n");
  writeList(R"([{"id":"auth","type":"corsauth.redis","conf":{"redisConf":"addr=)" + redisAddr +
            R"(","redisKeyPrefix":")" + prefix + R"("}},)"
            R"({"id":"aio","type":"plgs.aio.caster","conf":{"addr":"127.0.0.1:0","auth":"auth",)"
            R"("status":{"templ":"{\"user\":\"{{user}}\",\"ua\":\"{{useragent}}\",\"mp\":\"{{mp}}\",\"up\":\"{{substatus}}\"}"},)"
            R"("bypass":[{"id":"g1","default":true,"list":[)"
            R"({"id":"m1","connstr":"conntype=ntripclient&connstr=127.0.0.1:)" + std::to_string(upstream.port()) +
            R"(&mountpoint=X"}]}]}}])");
  start();
  const int caster = awaitPort(kCasterListens);
  ASSERT_TRUE(eventually([&] { return NtripPeer(caster).connected; })) << output();
  NtripPeer rover(caster);
  ASSERT_TRUE(rover.Send("GET /MP<b>3</b> HTTP/1.0\r\nUser-Agent: NTRIP <svg/onload=alert(2)>\r\n"
                         "Authorization: Basic PGltZyBzcmM9eCBvbmVycm9yPWFsZXJ0KDEpPjpwdw==\r\n\r\n"));
  ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n") << output();
  // Its position makes the front end dial the upstream.
  ASSERT_TRUE(rover.Send(gga("GPGGA,010918.00,3030.0000,N,11424.0000,E,1,12,0.9,20.0,M,0,M,1.0,0129")));

  Reply sessions;
  ASSERT_TRUE(eventually([&] {
    sessions = httpDo(port, "GET", "/plug/aio/status?type=1&n=0");
    return sessions.body.find("alert(5)") != std::string::npos;
  })) << sessions.body;
  expectTextOnly(sessions, R"(\u003cimg src=x onerror=alert(1)\u003e)");
  expectTextOnly(sessions, R"(\u003csvg/onload=alert(2)\u003e)");
  expectTextOnly(sessions, R"(MP\u003cb\u003e3\u003c/b\u003e)");
  expectTextOnly(sessions, R"(\u003cimg src=x onerror=alert(5)\u003e)");
}

}  // namespace
