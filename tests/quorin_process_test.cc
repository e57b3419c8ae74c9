// The whole host process: started in a temp dir with a plugin list, driven
// over HTTP like an operator, stopped with SIGINT.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Reply {
  int status = 0;
  std::string body;
};

Reply httpDo(int port, const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& ctype = "application/json") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Reply r;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return r;
  }
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + ctype +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  (void)!write(fd, req.data(), req.size());
  std::string resp;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) resp.append(buf, static_cast<size_t>(n));
  close(fd);
  if (resp.size() > 12) r.status = std::stoi(resp.substr(9, 3));
  size_t sep = resp.find("\r\n\r\n");
  if (sep != std::string::npos) r.body = resp.substr(sep + 4);
  if (resp.find("Transfer-Encoding: chunked") != std::string::npos) {
    std::string out, b = r.body;
    size_t p = 0;
    while (p < b.size()) {
      size_t e = b.find("\r\n", p);
      size_t len = std::stoul(b.substr(p, e - p), nullptr, 16);
      if (len == 0) break;
      out += b.substr(e + 2, len);
      p = e + 2 + len + 2;
    }
    r.body = out;
  }
  return r;
}

int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  int p = ntohs(a.sin_port);
  close(fd);
  return p;
}

class QuorinProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("quorin-" + std::to_string(getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    writeList(R"([{"id":"h1","type":"plg.hello","conf":{}}])");
    port = freePort();
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }
  void writeList(const std::string& text) {
    std::ofstream(dir / "appconf.json.tmp") << text;
    std::filesystem::rename(dir / "appconf.json.tmp", dir / "appconf.json");
  }
  void start() {
    pid = fork();
    if (pid == 0) {
      (void)!chdir(dir.c_str());
      freopen("out.txt", "w", stderr);
      freopen("out.txt", "a", stdout);
      std::string addr = "--ewsaddr=127.0.0.1:" + std::to_string(port);
      execl(QUORIN_BIN, QUORIN_BIN, addr.c_str(), "--configfile-reload-secs=1", static_cast<char*>(nullptr));
      _exit(127);
    }
    bool ended = false;
    ASSERT_TRUE(eventually([&] {
      ended = ended || waitpid(pid, nullptr, WNOHANG) == pid;
      return ended || httpDo(port, "GET", "/echo").status == 200;
    })) << "quorin did not listen";
    if (ended) pid = -1;
    ASSERT_FALSE(ended) << "quorin ended at start:\n" << output();
  }
  // Polls until pred holds, for up to 30 s: a loaded machine starts and
  // reloads slowly.
  template <class P>
  bool eventually(P pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  std::string output() {
    std::ifstream in(dir / "out.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Adds a second control plugin with these limits; then sends GETs over
  // the paths in turn until one is refused and returns its text. With a
  // bucket of one token a second, two requests inside a second are enough
  // however slowly the machine answers.
  std::string firstRefusal(const std::string& limits, const std::vector<std::string>& paths) {
    auto res = httpDo(port, "POST", "/sys/cmd",
                      R"({"id":"ctl2","type":"net.http.plgctrl","conf":{"addr":"127.0.0.1:)" +
                          std::to_string(freePort()) + "\"," + limits + "}}");
    EXPECT_EQ(res.body, R"({"code":0})");
    for (size_t i = 0; i < 200; i++) {
      auto r = httpDo(port, "GET", paths[i % paths.size()]);
      if (r.status == 503) return r.body;
    }
    return "";
  }

  std::filesystem::path dir;
  int port = 0;
  pid_t pid = -1;
};

TEST_F(QuorinProcess, PluginPagesCommandsReloadAndSignal) {
  start();
  EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/h1/status").body == "hello world"; }));
  auto st = httpDo(port, "GET", "/plug/status");
  for (const char* m : {"\"runsecs\"", "\"buildtime\":\"20241103174404\"", "\"rate-limit-n\":\"0/0\"", "\"time\""}) {
    EXPECT_NE(st.body.find(m), std::string::npos) << m;
  }

  // curl -d sends a form content type; the JSON body still counts.
  EXPECT_EQ(httpDo(port, "POST", "/sys/cmd", R"({"id":"h2","type":"plg.hello","conf":{}})",
                   "application/x-www-form-urlencoded")
                .body,
            R"({"code":0})");
  EXPECT_EQ(httpDo(port, "GET", "/plug/h2/status").body, "hello world");
  auto bad = httpDo(port, "POST", "/sys/cmd", R"({"id":"x","type":"plg.nope","conf":{}})");
  EXPECT_NE(bad.body.find(R"("code":-1)"), std::string::npos);
  EXPECT_NE(bad.body.find("[plg.nope]"), std::string::npos) << bad.body;
  EXPECT_EQ(httpDo(port, "GET", "/plug/nobody/status").status, 404);

  auto echo = httpDo(port, "POST", "/echo", "<html>x</html>");
  EXPECT_EQ(echo.body, "<html>x</html>");

  // A malformed list changes nothing; removing the entry closes the plugin.
  writeList("[{ not json");
  EXPECT_TRUE(eventually([&] { return output().find("获取数据:appconf.json异常") != std::string::npos; }));
  EXPECT_EQ(httpDo(port, "GET", "/plug/h1/status").body, "hello world");
  writeList("[]");
  EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/h1/status").status == 404; }));
  EXPECT_EQ(httpDo(port, "GET", "/plug/h2/status").body, "hello world");  // not the list's

  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  pid = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string out = output();
  EXPECT_NE(out.find("Got os signal:interrupt, will close"), std::string::npos);
  EXPECT_NE(out.find("after close"), std::string::npos);
}

TEST_F(QuorinProcess, PerPathRateLimit) {
  start();
  // The newest control plugin's hook rules the shared router.
  EXPECT_EQ(firstRefusal(R"("ratelimit":"0/0","ratelimit-per":"1/1")", {"/plug/h1/status"}), "接口访问过于频繁\n");
}

TEST_F(QuorinProcess, GlobalRateLimitCoversEveryPath) {
  start();
  // One bucket for all paths: alternating paths does not escape it.
  EXPECT_EQ(firstRefusal(R"("ratelimit":"1/1","ratelimit-per":"0/0")", {"/plug/status", "/plug/h1/status"}),
            "访问接口限流, 请稍后进行尝试!\n");
}

TEST_F(QuorinProcess, StartLogMasksSecretAppVars) {
  std::ofstream(dir / "appvars.json") << R"({"site":"s1","db.password":"pw-secret-7","api_token":"tk-secret-8"})";
  start();
  ASSERT_TRUE(eventually([&] { return output().find("appconf:api_token=") != std::string::npos; }));
  std::string out = output();
  for (const char* want : {"appconf:site=s1", "appconf:db.password=********", "appconf:api_token=********"}) {
    EXPECT_NE(out.find(want), std::string::npos) << want;
  }
  for (const char* secret : {"pw-secret-7", "tk-secret-8"}) EXPECT_EQ(out.find(secret), std::string::npos) << secret;
}

TEST_F(QuorinProcess, PluginHostMessagesReachTheProcessLogger) {
  std::ofstream(dir / "log.xml") << R"(<logging><filter enabled="true"><type>file</type><level>DEBUG</level>
    <property name="filename">log/app.log</property><property name="format">%M</property></filter></logging>)";
  start();
  auto stateLog = [&] {
    std::ifstream in(dir / "log" / "app-STATE.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // The registry's own message, logged under its type.
  EXPECT_TRUE(eventually([&] { return stateLog().find("[h1]加载插件, type:plg.hello") != std::string::npos; }))
      << stateLog();
}

TEST_F(QuorinProcess, BenchmarkPluginAnswersItsIdleTestInformation) {
  start();
  const std::string idle =
      "caption:\nstart:0001-01-01 00:00:00\nendT:0001-01-01 00:00:00\nn:0/0\nworker:0/0\nconsume:0(ms)";
  // Loaded last at start-up, after the control plugin listens.
  EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/vektest/status?type=96").body == idle; }))
      << httpDo(port, "GET", "/plug/vektest/status?type=96").body;
}

// Plugins made and removed for months: every one logs under its own type,
// and the host's descriptors stay flat however many come and go.
TEST_F(QuorinProcess, PluginChurnLeavesNoDescriptorsOpen) {
  std::ofstream(dir / "log.xml") << R"(<logging><filter enabled="true"><type>file</type><level>DEBUG</level>
    <property name="filename">log/app.log</property><property name="format">%M</property></filter></logging>)";
  start();
  auto openFiles = [&] {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) n++;
    return n;
  };
  auto cycles = [&](int from, int to) {
    for (int i = from; i < to; i++) {
      std::string id = "churn" + std::to_string(i);
      ASSERT_EQ(httpDo(port, "POST", "/sys/cmd",
                       R"({"id":")" + id + R"(","type":"net.tcpsvr","conf":{"addr":"127.0.0.1:0"}})")
                    .body,
                R"({"code":0})")
          << i;
      ASSERT_EQ(httpDo(port, "POST", "/sys/cmd", R"({"id":")" + id + R"(","type":"NONE"})").body, R"({"code":0})")
          << i;
    }
  };
  cycles(0, 100);  // past the log writer's bound of open files
  int before = openFiles();
  cycles(100, 1100);
  EXPECT_LE(openFiles() - before, 10) << "before: " << before;
  EXPECT_TRUE(std::filesystem::exists(dir / "log" / "app-churn1099.log"));
}

}  // namespace
