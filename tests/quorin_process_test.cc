// The whole host process: started in a temp dir with a plugin list, driven
// over HTTP like an operator, stopped with SIGINT.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;

// One request as written, on a connection of its own; the whole reply.
std::string rawExchange(int port, const std::string& request) {
  int fd = quorin_testing::dialLoopback(port);
  if (fd < 0) return "";
  (void)!write(fd, request.data(), request.size());
  shutdown(fd, SHUT_WR);
  std::string resp;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) resp.append(buf, static_cast<size_t>(n));
  close(fd);
  return resp;
}

// The status line of a WebSocket handshake at the path.
std::string wsHandshake(int port, const std::string& path) {
  std::string resp = rawExchange(port, "GET " + path +
                                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                           "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                           "Sec-WebSocket-Version: 13\r\n\r\n");
  return resp.substr(0, resp.find("\r\n"));
}

class QuorinProcess : public quorin_testing::QuorinHost {
 protected:
  void SetUp() override {
    QuorinHost::SetUp();
    writeList(R"([{"id":"h1","type":"plg.hello","conf":{}}])");
  }

  // Adds a second control plugin with these limits on a port of its own;
  // then sends GETs there over the paths in turn until one is refused and
  // returns its text. With a bucket of one token a second, two requests
  // inside a second are enough however slowly the machine answers.
  std::string firstRefusal(const std::string& limits, const std::vector<std::string>& paths) {
    auto res = httpDo(port, "POST", "/sys/cmd",
                      R"({"id":"ctl2","type":"net.http.plgctrl","conf":{"addr":"127.0.0.1:0","caption":"ctl2",)" +
                          limits + "}}");
    EXPECT_EQ(res.body, R"({"code":0})");
    const int own = awaitPort("[ctl2]启动成功:127.0.0.1:");
    EXPECT_TRUE(eventually([&] { return httpDo(own, "GET", "/echo").status != 0; }));
    for (size_t i = 0; i < 200; i++) {
      auto r = httpDo(own, "GET", paths[i % paths.size()]);
      if (r.status == 503) return r.body;
    }
    return "";
  }
};

TEST_F(QuorinProcess, PluginPagesCommandsReloadAndSignal) {
  start();
  EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/h1/status").body == "hello world"; }));
  auto st = httpDo(port, "GET", "/plug/status");
  for (const char* m : {"\"runsecs\"", "\"buildtime\":\"", "\"rate-limit-n\":\"0/0\"", "\"time\""}) {
    EXPECT_NE(st.body.find(m), std::string::npos) << m;
  }
  // The build's own time, as yyyyMMddHHmmss.
  const size_t bt = st.body.find("\"buildtime\":\"") + 13;
  const std::string built = st.body.substr(bt, st.body.find('"', bt) - bt);
  EXPECT_TRUE(built.size() == 14 && built.find_first_not_of("0123456789") == std::string::npos && built >= "2026")
      << built;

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

  EXPECT_EQ(signalAndWait(SIGINT), 0);
  std::string out = output();
  EXPECT_NE(out.find("Got os signal:interrupt, will close"), std::string::npos);
  EXPECT_NE(out.find("after close"), std::string::npos);
}

TEST_F(QuorinProcess, PerPathRateLimit) {
  start();
  EXPECT_EQ(firstRefusal(R"("ratelimit":"0/0","ratelimit-per":"1/1")", {"/plug/h1/status"}), "接口访问过于频繁\n");
  // Its limits are its own listener's: the main port keeps its own.
  for (int i = 0; i < 20; i++) ASSERT_EQ(httpDo(port, "GET", "/plug/h1/status").status, 200) << i;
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

// Credentials inside URLs and connection texts, not only secret-named
// members, stay hidden wherever a configuration is shown or logged.
TEST_F(QuorinProcess, CredentialsInURLsAndConnectionTextsAreMasked) {
  start();
  const std::string url = "http://admin:S3cretPW@127.0.0.1:1/list?access_token=tk-77";
  ASSERT_EQ(httpDo(port, "POST", "/sys/cmd",
                   R"({"id":"m1","type":"plg.hello","conf":{"dsn":"root:DbPw99@tcp(127.0.0.1:3306)/db","url":")" +
                       url + R"("}})")
                .body,
            R"({"code":0})");
  ASSERT_EQ(httpDo(port, "POST", "/sys/cmd",
                   R"({"id":"mk","type":"utils.plug.maker.mix","conf":{"url":")" + url +
                       R"(","reload-interval-secs":1,"load-delay-secs":0}})")
                .body,
            R"({"code":0})");
  // The maker fails to fetch its list and says so in its message list.
  ASSERT_TRUE(eventually([&] {
    return httpDo(port, "GET", "/plug/mk/status?type=98&n=100").body.find("获取URL") != std::string::npos;
  }));
  const std::string shown[] = {httpDo(port, "GET", "/plug/changed?json=1").body,
                               httpDo(port, "GET", "/plug/mk/status?type=99&json=1").body,
                               httpDo(port, "GET", "/plug/mk/status?type=98&n=100").body, output()};
  for (const std::string& text : shown) {
    for (const char* secret : {"S3cretPW", "tk-77", "DbPw99"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
  EXPECT_NE(shown[0].find("root:********@tcp(127.0.0.1:3306)/db"), std::string::npos) << shown[0];
  EXPECT_NE(shown[1].find("admin:********@127.0.0.1:1/list?access_token=********"), std::string::npos) << shown[1];
}

// A port out of range is refused with its reason, not wrapped round to
// another port.
TEST_F(QuorinProcess, OutOfRangePortIsRefusedWithItsReason) {
  start();
  ASSERT_EQ(httpDo(port, "POST", "/sys/cmd", R"({"id":"t1","type":"net.tcpsvr","conf":{"addr":"127.0.0.1:99999"}})")
                .body,
            R"({"code":0})");
  EXPECT_TRUE(eventually([&] {
    return httpDo(port, "GET", "/plug/t1/status?type=98&n=100").body.find("invalid port \"99999\"") !=
           std::string::npos;
  })) << httpDo(port, "GET", "/plug/t1/status?type=98&n=100").body;
  EXPECT_EQ(output().find("侦听成功"), std::string::npos);
  const std::string st = httpDo(port, "GET", "/plug/t1/status?type=99&json=1").body;
  EXPECT_NE(st.find(R"("active":false)"), std::string::npos) << st;
  EXPECT_NE(st.find(R"("listen-err":"listen tcp 127.0.0.1:99999: invalid port)"), std::string::npos) << st;
}

// A second control plugin made and closed, and a second WebSocket service
// on a path already served, take nothing from the first ones when closed.
TEST_F(QuorinProcess, ClosingASecondPluginLeavesTheRoutesOfTheFirst) {
  start();
  ASSERT_EQ(httpDo(port, "POST", "/sys/cmd",
                   R"({"id":"ctl2","type":"net.http.plgctrl","conf":{"addr":"127.0.0.1:0","ratelimit-per":"1/1"}})")
                .body,
            R"({"code":0})");
  ASSERT_EQ(httpDo(port, "POST", "/sys/cmd", R"({"id":"ctl2","type":"NONE"})").body, R"({"code":0})");
  for (const char* path : {"/plug/status", "/plug/changed", "/plug/statuslist", "/plug/warning"}) {
    for (int i = 0; i < 5; i++) EXPECT_EQ(httpDo(port, "GET", path).status, 200) << path << " " << i;
  }
  EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/h1/status").body == "hello world"; }));

  for (const char* id : {"ws1", "ws2"}) {
    ASSERT_EQ(httpDo(port, "POST", "/sys/cmd",
                     std::string(R"({"id":")") + id + R"(","type":"net.ws.service","conf":{"serviceurl":"/ws"}})")
                  .body,
              R"({"code":0})");
  }
  // The log writes its lines on a thread of its own.
  EXPECT_TRUE(eventually([&] { return output().find("路径[/ws]已被其他插件占用") != std::string::npos; }));
  ASSERT_EQ(httpDo(port, "POST", "/sys/cmd", R"({"id":"ws2","type":"NONE"})").body, R"({"code":0})");
  EXPECT_EQ(wsHandshake(port, "/ws"), "HTTP/1.1 101 Switching Protocols");
}

// "/sys/cmd" says why it applied nothing, and pages of other sites cannot
// change the running plugins.
TEST_F(QuorinProcess, CommandsReportWhatTheyCannotApplyAndRefuseOtherSites) {
  start();
  struct Row {
    const char* method;
    const char* body;
    const char* want;
  };
  for (const Row& row : {Row{"POST", R"({"id":"x","type":)", R"({"code":-1,"errcode":400,"msg":"\u89E3\u6790)"},
                         Row{"POST", R"({"type":"plg.hello"})", R"({"code":-1,"errcode":400,"msg":"\u914D\u7F6E[)"},
                         Row{"GET", "", R"({"code":-1,"errcode":400,"msg":")"}}) {
    SCOPED_TRACE(row.body);
    EXPECT_EQ(httpDo(port, row.method, "/sys/cmd", row.body).body.rfind(row.want, 0), 0u)
        << httpDo(port, row.method, "/sys/cmd", row.body).body;
  }
  const std::string def = R"({"id":"x1","type":"plg.hello","conf":{}})";
  auto post = [&](const std::string& header) {
    return rawExchange(port, "POST /sys/cmd HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + header +
                                 "Content-Type: text/plain\r\nContent-Length: " + std::to_string(def.size()) +
                                 "\r\nConnection: close\r\n\r\n" + def);
  };
  EXPECT_EQ(post("Origin: http://evil.example\r\n").rfind("HTTP/1.1 403", 0), 0u);
  EXPECT_EQ(post("Referer: http://evil.example/x.html\r\n").rfind("HTTP/1.1 403", 0), 0u);
  EXPECT_EQ(httpDo(port, "GET", "/plug/x1/status").status, 404);
  EXPECT_NE(post("Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n").find(R"({"code":0})"),
            std::string::npos);
  EXPECT_EQ(httpDo(port, "GET", "/plug/x1/status").body, "hello world");
}

TEST_F(QuorinProcess, MemoryFiguresAreRealOrLeftOut) {
  start();
  const std::string st = httpDo(port, "GET", "/plug/status").body;
  EXPECT_EQ(st.find("存活对象"), std::string::npos) << st;
  EXPECT_EQ(st.find("HeapObjects"), std::string::npos) << st;
  EXPECT_NE(st.find("\"meminfo\":\"内存占用:"), std::string::npos) << st;
  EXPECT_EQ(st.find("内存占用:0 B"), std::string::npos) << st;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

TEST_F(QuorinProcess, HelpListsEveryComponentsOptionsOnceAndExits) {
  launch({"--help", "--ewsaddr=127.0.0.1:0"});
  int status = -1;
  ASSERT_TRUE(eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) << output();
  pid = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string out = output();
  for (const char* option : {"-ewsaddr string", "-configfile string", "-configfile-reload-secs string",
                             "-fatalfile string", "-apptype string", "-uuidfile string", "-appuuidf string",
                             "-config-file string", "-cmd-addr string"}) {
    EXPECT_EQ(count(out, std::string("  ") + option + "\n"), 1u) << option << "\n" << out;
  }
  EXPECT_EQ(out.find("准备启动"), std::string::npos) << "no server starts";
}

TEST_F(QuorinProcess, AnOptionNoComponentReadsIsWarnedOnceAtStart) {
  start({"--ewsaddrr=127.0.0.1:1", "-ewsaddrr", "x", "--apptype=t"});
  EXPECT_TRUE(eventually([&] { return output().find("vektest") != std::string::npos; }));
  const std::string out = output();
  EXPECT_EQ(count(out, "未知的命令行参数:-ewsaddrr,"), 1u) << out;
  EXPECT_EQ(out.find("未知的命令行参数:-apptype"), std::string::npos);
}

// What service managers send: the same shut-down as SIGINT, the log
// written out to its end.
TEST_F(QuorinProcess, SigtermClosesEveryPluginAndFlushesTheLog) {
  std::ofstream(dir / "log.xml") << R"(<logging><filter enabled="true"><type>file</type><level>DEBUG</level>
    <property name="filename">log/app.log</property><property name="format">%M</property></filter></logging>)";
  start();
  EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/h1/status").body == "hello world"; }));
  EXPECT_EQ(signalAndWait(SIGTERM), 0) << output();
  const std::string out = output();
  EXPECT_NE(out.find("Got os signal:terminated, will close"), std::string::npos) << out;
  EXPECT_NE(out.find("after close"), std::string::npos);
  // Logged while the control plugin closed, in the stop list.
  std::ifstream in(dir / "log" / "app-webctrl.log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("关闭, 停止服务"), std::string::npos) << log.str();
}

TEST_F(QuorinProcess, AListWrittenAfterTheStartIsReadAtTheNextReload) {
  std::filesystem::remove(dir / "appconf.json");
  start();
  EXPECT_EQ(httpDo(port, "GET", "/plug/h1/status").status, 404);
  writeList(R"([{"id":"h1","type":"plg.hello","conf":{}}])");
  EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/h1/status").body == "hello world"; }));
}

TEST_F(QuorinProcess, AFileThatIsNoPluginListIsReportedAsWhatItIs) {
  start();
  EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/h1/status").body == "hello world"; }));
  auto messages = [&] { return httpDo(port, "GET", "/plug/startupPlgsFromConfigFile/status?type=98&n=100").body; };
  writeList(R"({"id":"h2","type":"plg.hello","conf":{}})");
  EXPECT_TRUE(eventually([&] { return messages().find("不是插件列表") != std::string::npos; })) << messages();
  EXPECT_NE(messages().find("没有\"list\"成员"), std::string::npos) << messages();
  writeList("");
  EXPECT_TRUE(eventually([&] { return messages().find("文件为空") != std::string::npos; })) << messages();
  // Told once each however many reads met them; nothing changed.
  EXPECT_EQ(count(messages(), "不是插件列表"), 1u) << messages();
  EXPECT_EQ(httpDo(port, "GET", "/plug/h1/status").body, "hello world");
  EXPECT_EQ(httpDo(port, "GET", "/plug/h2/status").status, 404);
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
  // What each open descriptor is, so that a failure names what stayed.
  auto descriptors = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
      std::error_code ec;
      out.push_back(std::filesystem::read_symlink(e.path(), ec).string());
    }
    std::sort(out.begin(), out.end());
    return out;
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
  const std::vector<std::string> before = descriptors();
  cycles(100, 1100);
  // Closes and the log writer's files finish on the host's own threads.
  std::vector<std::string> now;
  EXPECT_TRUE(eventually([&] {
    now = descriptors();
    return now.size() <= before.size() + 10;
  })) << "before: " << ::testing::PrintToString(before) << "\nnow: " << ::testing::PrintToString(now);
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(dir / "log" / "app-churn1099.log"); }));
}

}  // namespace
