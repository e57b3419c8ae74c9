// Text a rover sends, from outside: a user name with a line break and a tag
// makes no second log line and no markup on the status pages; a rover's
// user name, agent and mount name, and an upstream caster's reply, show as
// text on the caster's pages. Replies built from data, on every plugin
// type's pages, are never taken by a browser for a page.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cmd/quorin/readme_types_testing.h"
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

// A GET's reply: status, head fields (names in lower case) and body as
// sent (chunk sizes and all).
struct RawReply {
  int status = 0;
  std::map<std::string, std::string> head;
  std::string body;
  std::string field(const std::string& name) const {
    auto it = head.find(name);
    return it == head.end() ? std::string() : it->second;
  }
};

RawReply rawGet(int port, const std::string& target) {
  RawReply r;
  const int fd = dialLoopback(port);
  if (fd < 0) return r;
  const std::string req =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  std::string all;
  if (sendAll(fd, req.data(), req.size())) {
    char buf[8192];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 30000) > 0) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      all.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  const size_t end = all.find("\r\n\r\n");
  if (all.size() < 12 || end == std::string::npos) return r;
  r.status = std::stoi(all.substr(9, 3));
  std::istringstream lines(all.substr(0, end));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.head[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  r.body = all.substr(end + 4);
  return r;
}

// What every reply must carry for a browser: its type named when it has a
// body, no sniffing, no frames of other sites; markup from outside only in
// a reply that is no page.
void expectSafeForBrowsers(const RawReply& r, const std::string& target, const std::string& planted) {
  EXPECT_EQ(r.field("x-content-type-options"), "nosniff") << target;
  EXPECT_EQ(r.field("x-frame-options"), "DENY") << target;
  EXPECT_EQ(r.field("content-security-policy"), "frame-ancestors 'none'") << target;
  if (!r.body.empty()) {
    EXPECT_FALSE(r.field("content-type").empty()) << target;
  }
  if (r.body.find(planted) != std::string::npos) {
    EXPECT_EQ(r.field("content-type").find("html"), std::string::npos) << target << ": " << r.body.substr(0, 200);
  }
}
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
  // A user name picked out of the list by its key is text, not a page.
  const RawReply user = rawGet(port, "/plug/aio/status?type=1&n=0&json=1&jsonkey=0.user");
  EXPECT_EQ(user.body, kTagUser);
  EXPECT_EQ(user.field("content-type"), "text/plain; charset=utf-8");
  expectSafeForBrowsers(user, "user by key", kTagUser);
}

// One plugin of every type: each status request, with the key of a value
// it lacks and markup as the value to give instead, answers that markup as
// text; a whole status object goes out as JSON; every reply of the control
// port tells browsers not to sniff and not to frame it.
class EveryTypeReplies : public QuorinHost {};

TEST_F(EveryTypeReplies, MarkupFromARequestIsNeverAPage) {
  constexpr const char* kMarkup = "<script>alert(76)</script>";
  const std::string planted = "%3Cscript%3Ealert(76)%3C%2Fscript%3E";
  std::vector<std::string> ids;
  std::string list = "[";
  for (const std::string& type : quorin::testing::ReadmeTypes(QUORIN_README)) {
    ids.push_back("p" + std::to_string(ids.size()));
    list += std::string(ids.size() > 1 ? "," : "") + R"({"id":")" + ids.back() + R"(","type":")" + type +
            R"(","conf":{"addr":"127.0.0.1:0"}})";
  }
  writeList(list + "]");
  start();
  ASSERT_EQ(httpDo(port, "POST", "/sys/cmd",
                   R"({"id":"webctrl","type":"net.http.plgctrl","conf":{"ratelimit":"0/0","ratelimit-per":"0/0"}})")
                .body,
            R"({"code":0})");
  ASSERT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/" + ids.back() + "/status?type=99").status != 404; }))
      << output();
  ASSERT_GT(ids.size(), 40u);
  std::atomic<int> json{0}, defaulted{0};
  constexpr size_t kClients = 16;
  std::vector<std::thread> clients;
  for (size_t c = 0; c < kClients; c++) {
    clients.emplace_back([&, c] {
      for (size_t i = c; i < ids.size(); i += kClients) {
        for (int type = 0; type <= 99; type++) {
          const std::string t = std::to_string(type);
          const std::string lacking = "/plug/" + ids[i] + "/status?type=" + t +
                                      "&json=1&jsonkey=no.such.key&defval=" + planted + "&searchval=" + planted;
          const RawReply r = rawGet(port, lacking);
          expectSafeForBrowsers(r, lacking, kMarkup);
          for (const std::string& target : {"/plug/status?id=" + ids[i] + "&type=" + t + "&searchval=" + planted,
                                            "/plug/" + ids[i] + "/status?type=" + t + "&defval=" + planted}) {
            expectSafeForBrowsers(rawGet(port, target), target, kMarkup);
          }
          const std::string object = "/plug/" + ids[i] + "/status?type=" + t + "&json=1&lvl=" + planted;
          const RawReply whole = rawGet(port, object);
          expectSafeForBrowsers(whole, object, kMarkup);
          // A status object as a tree is JSON, and a key it lacks gets the
          // stand-in, as text (a plugin that writes its own JSON answers
          // the whole object).
          if (type == 99 && whole.status == 200 && whole.body.starts_with('{')) {
            json++;
            EXPECT_EQ(whole.field("content-type"), "application/json") << object;
            if (r.field("content-type") != "application/json") {
              defaulted++;
              EXPECT_EQ(r.body, kMarkup) << lacking;
              EXPECT_EQ(r.field("content-type"), "text/plain; charset=utf-8") << lacking;
            }
          }
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  // The sweep reached both forms (dozens of types answer each).
  EXPECT_GE(json.load(), 20) << "status objects as trees";
  EXPECT_GE(defaulted.load(), 10) << "stand-ins of lacking keys";
  for (const std::string& target : {std::string("/plug/changed?json=1"), std::string("/plug/changed"),
                                    std::string("/plug/warning"), std::string("/plug/status"), std::string("/plug/"),
                                    std::string("/echo"), std::string("/no/such/") + planted,
                                    std::string("/plug/logs/")}) {
    expectSafeForBrowsers(rawGet(port, target), target, kMarkup);
  }
}

}  // namespace
