// Helpers of the whole-process tests: plain HTTP requests, and a fixture
// that runs quorin in a temp dir of its own. Servers under test listen on
// port 0 and the test reads the port they got from the log: a port picked
// free and handed over later can be taken by a test running beside.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corekit/held_port_testing.h"
#include "corekit/under_ci.h"

namespace quorin_testing {

struct Reply {
  int status = 0;
  std::string body;
};

// A connected socket to 127.0.0.1:port, or -1.
inline int dialLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writes all of p; false once the peer stops taking bytes.
inline bool sendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The Host is the address dialed unless host gives another.
inline Reply httpDo(int port, const std::string& method, const std::string& path, const std::string& body = "",
                    const std::string& ctype = "application/json", const std::string& headers = "",
                    const std::string& host = "") {
  Reply r;
  int fd = dialLoopback(port);
  if (fd < 0) return r;
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: " +
                    (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
                    "\r\nConnection: close\r\nContent-Type: " + ctype +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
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

// Logged by the control plugin and by a caster listener once they listen,
// each followed by the port they got.
inline constexpr const char* kControlListens = "[webctrl]启动成功:127.0.0.1:";
inline constexpr const char* kCasterListens = "listen succ, network:tcp4, addr:127.0.0.1:";

// A port kept for quorin to listen on later, for lists whose plugins dial
// each other's listen ports, written before any listens.
using corekit::testing::HeldPort;

// Each test in a temp dir of its own; start runs quorin there (its output
// in out.txt) with the control plugin on a port of the system's choice,
// port once it listens; TearDown kills it if still running.
class QuorinHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a "/": one folder all the same.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    dir = std::filesystem::temp_directory_path() / ("quorin-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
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
  // Runs quorin in dir with these arguments, its output in out.txt.
  void launch(const std::vector<std::string>& args) {
    // Emptied before the fork, and what the files of log/ hold already
    // noted: what an earlier process logged is never taken for this one's.
    std::ofstream(dir / "out.txt", std::ios::trunc);
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(dir / "log", ec)) {
      if (f.is_regular_file(ec)) logStart[f.path()] = f.file_size(ec);
    }
    pid = fork();
    if (pid == 0) {
      (void)!chdir(dir.c_str());
      // Both appending: writes of one never overwrite the other's.
      freopen("out.txt", "a", stderr);
      freopen("out.txt", "a", stdout);
      if (fileLimit > 0) {
        const rlimit r{fileLimit, fileLimit};
        setrlimit(RLIMIT_NOFILE, &r);
      }
      std::vector<char*> argv{const_cast<char*>(QUORIN_BIN)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(QUORIN_BIN, argv.data());
      _exit(127);
    }
  }
  // quorin with the list re-read every second, and the further arguments;
  // returns once it listens, its control port in port.
  void start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--ewsaddr=127.0.0.1:0", "--configfile-reload-secs=1"};
    args.insert(args.end(), extra.begin(), extra.end());
    port = 0;
    launch(args);
    bool ended = false;
    ASSERT_TRUE(eventually([&] {
      ended = ended || waitpid(pid, nullptr, WNOHANG) == pid;
      if (!ended && port == 0) port = loggedPort(kControlListens);
      return ended || (port != 0 && httpDo(port, "GET", "/echo").status == 200);
    })) << "quorin did not listen:\n" << output();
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
  // Sends sig and waits for the process: its exit status, -1 when it did
  // not exit by itself.
  int signalAndWait(int sig) {
    // pid -1 (quorin already gone) would signal every process we may signal.
    if (pid <= 0 || kill(pid, sig) != 0) return -1;
    int status = 0;
    const bool waited = waitpid(pid, &status, 0) == pid;
    pid = -1;
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Sends sig and waits, for as long as eventually does, for the process
  // to end by itself: its exit status, -1 when it did not (then killed).
  int signalAndAwait(int sig) {
    if (pid <= 0 || kill(pid, sig) != 0) return -1;
    int status = -1;
    const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    pid = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The ports the process logged after mark so far, in the order they
  // were logged: in its output, or in the files of log/ where a log.xml
  // sends the log.
  std::vector<int> loggedPorts(const std::string& mark) {
    std::string out = output();
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(dir / "log", ec)) {
      if (!f.is_regular_file(ec)) continue;
      const std::string text = readText(f.path());
      const auto seen = logStart.find(f.path());
      out += text.substr(seen == logStart.end() ? 0 : std::min(seen->second, text.size()));
    }
    std::vector<int> ports;
    for (size_t p = out.find(mark); p != std::string::npos; p = out.find(mark, p + 1)) {
      ports.push_back(std::atoi(out.c_str() + p + mark.size()));
    }
    return ports;
  }
  // The port logged after the n-th mark (from 0), or 0 while there is none.
  int loggedPort(const std::string& mark, size_t n = 0) {
    const auto ports = loggedPorts(mark);
    return ports.size() > n ? ports[n] : 0;
  }
  // The same, waiting for it to be logged.
  int awaitPort(const std::string& mark, size_t n = 0) {
    int got = 0;
    eventually([&] { return (got = loggedPort(mark, n)) != 0; });
    return got;
  }
  std::string output() { return readText(dir / "out.txt"); }
  // The process's resident size, 0 when it cannot be read.
  long rssKiB() {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (in >> key) {
      if (key == "VmRSS:" && in >> value) return value;
      in.ignore(1 << 20, '\n');
    }
    return 0;
  }
  static std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir;
  int port = 0;
  pid_t pid = -1;
  rlim_t fileLimit = 0;  // the open-file limit quorin runs under; 0: the test's own
  std::map<std::filesystem::path, size_t> logStart;
};

}  // namespace quorin_testing
