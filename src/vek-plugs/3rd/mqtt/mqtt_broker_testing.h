// A mosquitto of one's own on a loopback port, for tests and benchmarks:
// killed and started again on the same port at will.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "corekit/held_port_testing.h"
#include "corekit/tasks/test_waits.h"

namespace mqtt::testing {

// A socket bound to a port of its own on 127.0.0.1, not listening.
inline int BoundLoopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  return fd;
}

// Reads exactly n bytes; false when the peer ends first.
inline bool ReadN(int fd, void* to, size_t n) {
  auto* p = static_cast<char*>(to);
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A loopback port that refuses every connection: bound, never listening,
// so nobody else can take it while it lives.
class RefusedPort {
 public:
  RefusedPort() : fd(BoundLoopback(port)), addr("127.0.0.1:" + std::to_string(port)) {}
  ~RefusedPort() { ::close(fd); }
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

 private:
  uint16_t port = 0;
  const int fd;

 public:
  const std::string addr;
};

inline bool Answers(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

// A mosquitto of its own on a loopback port; extra lines go to its
// configuration (an ACL file's lines in acl). A port someone else took
// between its choice and the broker's start makes it try another.
class OwnBroker {
 public:
  explicit OwnBroker(const std::string& acl = "") {
    char tmpl[] = "/tmp/quorin-mqtt-XXXXXX";
    dir = ::mkdtemp(tmpl);
    if (!acl.empty()) std::ofstream(dir + "/acl") << acl;
    for (int attempt = 0; attempt < 5 && !started; attempt++) {
      held = std::make_unique<corekit::testing::HeldPort>();
      port = static_cast<uint16_t>(held->port());
      std::ofstream conf(dir + "/m.conf");
      // As root it would drop to its own user, which cannot read this dir.
      conf << "user root\nlistener " << port
           << " 127.0.0.1\nallow_anonymous true\npersistence false\nmax_queued_messages 0\n";
      if (!acl.empty()) conf << "acl_file " << dir << "/acl\n";
      conf.close();
      started = Start();
      if (!started) Kill();
    }
  }
  ~OwnBroker() {
    Kill();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // true once it answers on its port (and is the one answering).
  bool Start() {
    std::string bin = "/usr/sbin/mosquitto", c = dir + "/m.conf", log = dir + "/mosquitto.log";
    char* argv[] = {bin.data(), const_cast<char*>("-c"), c.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    int rc = ::posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    bool ended = false;
    tasks::Eventually([&] {
      ended = ended || ::waitpid(pid, nullptr, WNOHANG) == pid;
      return ended || Answers(port);
    });
    if (ended) pid = -1;
    return !ended && Answers(port);
  }
  void Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  std::string Addr() const { return "127.0.0.1:" + std::to_string(port); }

  uint16_t port = 0;
  bool started = false;

 private:
  // Held while the broker lives and between its starts: its clients dial it.
  std::unique_ptr<corekit::testing::HeldPort> held;
  std::string dir;
  pid_t pid = -1;
};

}  // namespace mqtt::testing
