// The control port under hostile input, from outside: oversized heads,
// names too long for a file system, broken chunked bodies, rate texts that
// would lock the operator out, large bodies meant to fill the log or the
// memory. Every request goes to 127.0.0.1 and each case is bounded.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;

// Sends the bytes as they are and returns the status of the reply, 0 when
// none came before the connection ended (or within 30 s).
int rawStatus(int port, const std::string& request) {
  int fd = quorin_testing::dialLoopback(port);
  if (fd < 0) return 0;
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string head;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (head.size() < 12 && poll(&p, 1, 30000) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return head.size() >= 12 && head.compare(0, 5, "HTTP/") == 0 ? std::stoi(head.substr(9, 3)) : 0;
}

// A JSON reply as text: its escapes undone (\uXXXX, in which the control
// port writes non-ASCII, and \").
std::string unescaped(const std::string& json) {
  std::string out;
  for (size_t i = 0; i < json.size(); i++) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out += json[i];
    } else if (json[i + 1] == 'u' && i + 5 < json.size()) {
      unsigned c = std::stoul(json.substr(i + 2, 4), nullptr, 16);
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
      i += 5;
    } else {
      out += json[++i];
    }
  }
  return out;
}

std::string get(const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
}

class HostileHttp : public quorin_testing::QuorinHost {
 protected:
  void SetUp() override {
    QuorinHost::SetUp();
    writeList("[]");
  }

  std::vector<std::string> dumpFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir / "log", ec)) {
      if (e.path().filename().string().find("dump") != std::string::npos) out.push_back(e.path().filename());
    }
    return out;
  }

  // Every byte the process has logged: its output and its log files.
  uintmax_t loggedBytes() {
    uintmax_t n = std::filesystem::file_size(dir / "out.txt");
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "log", ec)) {
      if (e.is_regular_file()) n += e.file_size();
    }
    return n;
  }

  // /sys/cmd with a definition for the host's own control plugin.
  std::string reconfigureControl(const std::string& conf) {
    return httpDo(port, "POST", "/sys/cmd", R"({"id":"webctrl","type":"net.http.plgctrl","conf":)" + conf + "}").body;
  }
};

TEST_F(HostileHttp, OversizedFieldsGet431AndWriteNoDumpFile) {
  start();
  const std::string longValue = get("/echo", "X-Big: " + std::string(65534, 'v') + "\r\n");
  const std::string longName = get("/echo", std::string(70000, 'N') + ": v\r\n");
  for (int i = 0; i < 20; i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rawStatus(port, i % 2 ? longName : longValue), 431);
  }
  EXPECT_EQ(httpDo(port, "GET", "/echo").status, 200);
  EXPECT_EQ(dumpFiles(), std::vector<std::string>{});
}

TEST_F(HostileHttp, NamesTooLongForTheFileSystemAre404UnderTheWebRoot) {
  std::filesystem::create_directories(dir / "webroot/sub");
  std::ofstream(dir / "webroot/sub/page.html") << "<p>page</p>";
  start();
  EXPECT_EQ(httpDo(port, "GET", "/sub/page.html").body, "<p>page</p>");
  std::string deep;
  for (int i = 0; i < 50; i++) deep += "/" + std::string(99, 'd');
  for (const std::string& path : {"/" + std::string(256, 'a'), "/sub/" + std::string(1000, 'b'), deep}) {
    SCOPED_TRACE(path.size());
    auto r = httpDo(port, "GET", path);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "404 page not found\n");
  }
}

TEST_F(HostileHttp, BrokenChunkedBodiesGet400) {
  start();
  const std::string head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  for (const char* body : {"zz\r\nabc\r\n0\r\n\r\n", "3\r\nabcdef\r\n0\r\n\r\n", "fffffffffffffffff\r\nab\r\n"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(rawStatus(port, head + body), 400);
  }
  EXPECT_EQ(rawStatus(port, head + "3\r\nabc\r\n0\r\n\r\n"), 200);
}

// A rate that would refuse every request, "/sys/cmd" included, is refused
// itself; the limits in force stay and the control port keeps answering.
TEST_F(HostileHttp, RatesThatWouldLockTheOperatorOutAreRefused) {
  start();
  ASSERT_EQ(reconfigureControl(R"({"ratelimit":"1000/1000","ratelimit-per":"0/0"})"), R"({"code":0})");
  const std::string form = "无效: 应为\"每秒次数/最多累积次数\", 如\"100/10\", \"0/0\"不限流";
  struct Row {
    const char* conf;
    std::string msg;
  } rows[] = {
      {R"({"ratelimit":"100"})", "ratelimit: 限流配置\"100\"" + form},
      {R"({"ratelimit":"-1"})", "ratelimit: 限流配置\"-1\"" + form},
      {R"({"ratelimit":"5/0"})", "ratelimit: 限流配置\"5/0\"无效: 最多累积次数至少为1, 否则拒绝所有请求"},
      {R"({"ratelimit-per":"-1/5"})", "ratelimit-per: 限流配置\"-1/5\"无效: 每秒次数不能为负"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.conf);
    EXPECT_EQ(unescaped(reconfigureControl(row.conf)), R"({"code":-1,"errcode":503,"msg":")" + row.msg + "\"}");
  }
  for (int i = 0; i < 20; i++) EXPECT_EQ(httpDo(port, "GET", "/plug/status").status, 200) << i;
  EXPECT_NE(httpDo(port, "GET", "/plug/status").body.find(R"("rate-limit-n":"1000/1000")"), std::string::npos);
  EXPECT_EQ(httpDo(port, "POST", "/sys/cmd", R"({"id":"h1","type":"plg.hello","conf":{}})").body, R"({"code":0})");
}

// Definitions are outside text: the log takes a few KiB of each, with its
// length, however large the body.
TEST_F(HostileHttp, LargeDefinitionsWithoutIdLogAFewKiBEach) {
  start();
  const uintmax_t before = loggedBytes();
  const std::string big = R"({"type":"plg.hello","conf":{"v":")" + std::string(2000000, 'a') + R"("}})";
  for (int i = 0; i < 5; i++) EXPECT_EQ(httpDo(port, "POST", "/sys/cmd", big).status, 200);
  ASSERT_TRUE(eventually([&] {
    const std::string out = output();
    size_t n = 0;
    for (size_t at = out.find("字节)]忽略,没有指定id"); at != std::string::npos; at = out.find("字节)]忽略,没有指定id", at + 1)) {
      n++;
    }
    return n == 5;
  })) << output().substr(0, 2000);
  EXPECT_LT(loggedBytes() - before, 5u * 16 * 1024);
}

// Which names the control port answers to, reads included: a page whose
// own name was pointed at this machine reads nothing; a tool without Host,
// the loopback, "localhost" and a listed name are answered. A head that
// names its Host or Origin twice is refused, and a target in absolute form
// is judged by its own authority.
TEST_F(HostileHttp, OnlyNamesOfThisMachineAreAnsweredReadsIncluded) {
  start();
  ASSERT_EQ(reconfigureControl(R"({"host-names":"caster.example","ratelimit":"0/0","ratelimit-per":"0/0"})"),
            R"({"code":0})");
  const std::string p = std::to_string(port);
  auto ask = [&](const std::string& target, const std::string& fields) {
    return rawStatus(port, "GET " + target + " HTTP/1.1\r\n" + fields + "Connection: close\r\n\r\n");
  };
  struct Row {
    const char* what;
    std::string target, fields;
    int status;
  } rows[] = {
      {"the loopback", "/plug/status", "Host: 127.0.0.1:" + p + "\r\n", 200},
      {"localhost", "/plug/changed?json=1", "Host: localhost:" + p + "\r\n", 200},
      {"a listed name", "/plug/status", "Host: Caster.Example:" + p + "\r\n", 200},
      {"no Host (a tool)", "/plug/status", "", 200},
      {"a renamed site", "/plug/status", "Host: evil.example:" + p + "\r\n", 403},
      {"a renamed site, history", "/plug/changed?json=1", "Host: evil.example\r\n", 403},
      {"a renamed site, logs", "/plug/logs/", "Host: evil.example\r\n", 403},
      {"a renamed site, same origin", "/plug/status",
       "Host: evil.example:" + p + "\r\nOrigin: http://evil.example:" + p + "\r\nSec-Fetch-Site: same-origin\r\n", 403},
      {"a renamed site, any path", "/nothing", "Host: evil.example\r\n", 403},
      {"two Hosts", "/plug/status", "Host: 127.0.0.1\r\nHost: evil.example\r\n", 400},
      {"two Hosts, the same", "/plug/status", "Host: 127.0.0.1\r\nHost: 127.0.0.1\r\n", 400},
      {"two Origins", "/plug/status", "Host: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p +
                                          "\r\nOrigin: http://evil.example\r\n", 400},
      {"absolute form of a renamed site", "http://evil.example/plug/status", "Host: 127.0.0.1\r\n", 403},
      {"absolute form of this machine", "http://127.0.0.1:" + p + "/plug/status", "Host: evil.example\r\n", 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ask(row.target, row.fields), row.status);
  }
  // A change from a page of the absolute form's own site is refused too.
  EXPECT_EQ(rawStatus(port, "POST http://127.0.0.1:" + p + "/sys/cmd HTTP/1.1\r\nHost: 127.0.0.1:" + p +
                                "\r\nOrigin: http://evil.example\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"),
            403);
}

// RSS says nothing about the heap under AddressSanitizer, whose allocator
// keeps freed memory in quarantine: this one runs in plain builds.
TEST_F(HostileHttp, MemoryReturnsNearItsStartAfterBurstsOfLargeBodies) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "RSS under a sanitizer is the sanitizer's";
#endif
  start();
  for (int i = 0; i < 20; i++) httpDo(port, "GET", "/plug/status");
  const long baseline = rssKiB();
  ASSERT_GT(baseline, 0);
  const std::string big = R"({"type":"plg.hello","conf":{"v":")" + std::string(7000000, 'a') + R"("}})";
  for (int run = 0; run < 3; run++) {
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 24; i++) {
      clients.emplace_back([&] {
        if (httpDo(port, "POST", "/sys/cmd", big).status == 200) answered++;
      });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(answered.load(), 24);
  }
  EXPECT_TRUE(eventually([&] { return rssKiB() <= 2 * baseline; }))
      << "baseline " << baseline << " KiB, now " << rssKiB() << " KiB";
}


// The listeners of one process, for the tables below: the control port
// (HTTP) and a caster port, each with a request that shows it answers.
struct Listener {
  const char* name;
  int port;
  std::string request;
  std::string answer;  // how the reply starts
};

// Whether a request on a new connection gets its answer (within 30 s).
bool answered(const Listener& l) {
  int fd = quorin_testing::dialLoopback(l.port);
  if (fd < 0) return false;
  std::string got;
  if (quorin_testing::sendAll(fd, l.request.data(), l.request.size())) {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (got.size() < l.answer.size() && poll(&p, 1, 30000) > 0) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  return got.starts_with(l.answer);
}

// Whether the process ends the connection (reading what it sends) within
// the wait, while the test sends nothing or a byte of text every 100 ms.
bool endedWithin(int fd, std::chrono::seconds wait, bool trickle) {
  const std::string head = "GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  const auto until = std::chrono::steady_clock::now() + wait;
  for (size_t i = 0; std::chrono::steady_clock::now() < until; i++) {
    if (trickle && send(fd, i < head.size() ? &head[i] : "a", 1, MSG_NOSIGNAL) != 1) return true;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[4096];
      if (read(fd, buf, sizeof buf) <= 0) return true;
    }
  }
  return false;
}

class HostileListeners : public HostileHttp {
 protected:
  // quorin with a caster beside the control port; the two listeners.
  std::vector<Listener> startWithCaster(const std::vector<std::string>& args) {
    writeList(R"([{"id":"relay","type":"caster","conf":{"addr":"127.0.0.1:0"}}])");
    start(args);
    const int caster = awaitPort(quorin_testing::kCasterListens);
    return {{"control port", port, get("/echo"), "HTTP/1.1 200"},
            {"caster port", caster, "GET / HTTP/1.0\r\n\r\n", "SOURCETABLE 200 OK"}};
  }
};

// Idle connections up to a listener's cap: the next is refused at once
// (never left waiting), the other listener answers beside them, and the
// listener answers again once they are gone.
TEST_F(HostileListeners, PastTheCapAConnectionIsRefusedAtOnceAndTheOthersListenOn) {
  constexpr int kCap = 16;
  const auto listeners = startWithCaster({"--listener-conns=" + std::to_string(kCap)});
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < listeners.size(); i++) {
    const Listener& full = listeners[i];
    const Listener& beside = listeners[1 - i];
    SCOPED_TRACE(full.name);
    std::vector<int> idle;
    for (int n = 0; n < kCap; n++) idle.push_back(quorin_testing::dialLoopback(full.port));
    const int refused = quorin_testing::dialLoopback(full.port);
    EXPECT_TRUE(endedWithin(refused, std::chrono::seconds(5), false)) << "refused at once";
    close(refused);
    EXPECT_TRUE(answered(beside));
    for (int fd : idle) close(fd);
    EXPECT_TRUE(eventually([&] { return answered(full); }));
  }
  EXPECT_TRUE(output().find("连接数已达上限(16)") != std::string::npos) << output();
}

// A head sent a byte at a time is cut at the head's deadline, whatever the
// read timeout of the port (the control port's is 120 s).
TEST_F(HostileListeners, ATrickledHeadIsCutAtItsDeadline) {
  const auto listeners = startWithCaster({"--head-timeout-secs=1"});
  if (HasFatalFailure()) return;
  for (const Listener& l : listeners) {
    SCOPED_TRACE(l.name);
    const int fd = quorin_testing::dialLoopback(l.port);
    EXPECT_TRUE(endedWithin(fd, std::chrono::seconds(60), true));
    close(fd);
    EXPECT_TRUE(answered(l));
  }
}

// Out of descriptors, accepting fails: the listeners pause and go on
// listening on the socket they have (no listening again, no line a
// second), and answer once descriptors are free.
TEST_F(HostileListeners, AcceptsWithoutDescriptorsLeaveTheListenersListening) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own checks need descriptors and end the process
  // without them: this one runs in plain builds.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  const auto listeners = startWithCaster({});
  if (HasFatalFailure()) return;
  const size_t listened = loggedPorts(quorin_testing::kCasterListens).size();
  auto openFiles = [&] {
    const auto fds = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd");
    return static_cast<rlim_t>(std::distance(begin(fds), end(fds)));
  };
  const rlim_t open = openFiles();
  rlimit saved{}, tight{};
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &saved), 0);
  tight = saved;
  tight.rlim_cur = open + 16;
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0);
  std::vector<int> flood;
  for (const Listener& l : listeners) {
    for (int n = 0; n < 40; n++) flood.push_back(quorin_testing::dialLoopback(l.port));
  }
  // Every descriptor taken: accepting fails from now on.
  EXPECT_TRUE(eventually([&] { return openFiles() >= tight.rlim_cur; }));
  for (int fd : flood) close(fd);
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &saved, nullptr), 0);
  for (const Listener& l : listeners) {
    SCOPED_TRACE(l.name);
    EXPECT_TRUE(eventually([&] { return answered(l); })) << output();
  }
  EXPECT_EQ(loggedPorts(quorin_testing::kCasterListens).size(), listened) << "never listened again";
}

}  // namespace
