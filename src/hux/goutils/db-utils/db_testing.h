// Test helpers for code that talks to the loopback MariaDB server of
// scripts/test-services.sh: its connection text, unique table names, a
// relay that loses the connection at a commit, and a server that never
// answers. Header-only; tests only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/under_ci.h"

namespace db_utils::testing {

// "quorin:quorin@tcp(127.0.0.1:PORT)/quorin_test?parseTime=true" from
// QUORIN_TEST_MYSQL, or "" when the server is absent.
inline std::string TestDSN(const std::string& params = "parseTime=true") {
  const char* addr = std::getenv("QUORIN_TEST_MYSQL");
  if (addr == nullptr || *addr == 0) return "";
  std::string dsn = "quorin:quorin@tcp(" + std::string(addr) + ")/quorin_test";
  if (!params.empty()) dsn += "?" + params;
  return dsn;
}

// A name no other test run uses: prefix, process id and a counter.
inline std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> n{0};
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++n);
}

// A listening socket on 127.0.0.1 and a port of the kernel's choice; port
// stays 0 when it failed.
inline int ListenLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 16) != 0) return fd;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A loopback relay to the test server that drops a connection, instead of
// passing it on, when the client sends COMMIT: to the client the server
// is lost between the last statement of a transaction and its commit.
class CommitCutter {
 public:
  CommitCutter() {
    const char* addr = std::getenv("QUORIN_TEST_MYSQL");
    const std::string target = addr ? addr : "";
    const size_t colon = target.rfind(':');
    if (colon == std::string::npos) return;
    target_.sin_family = AF_INET;
    target_.sin_port = htons(static_cast<uint16_t>(std::stoi(target.substr(colon + 1))));
    inet_pton(AF_INET, target.substr(0, colon).c_str(), &target_.sin_addr);
    listen_ = ListenLoopback(port_);
    if (port_ == 0) return;
    accepter_ = std::thread([this] { acceptLoop(); });
  }
  ~CommitCutter() {
    stop_ = true;
    if (accepter_.joinable()) accepter_.join();
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& t : relays_) t.join();
    if (listen_ >= 0) close(listen_);
  }
  // The connection text through the relay, "" when the server is absent.
  std::string DSN() const {
    if (port_ == 0) return "";
    return "quorin:quorin@tcp(127.0.0.1:" + std::to_string(port_) + ")/quorin_test";
  }
  int Cuts() const { return cuts_.load(); }

 private:
  bool wait(pollfd* fds, nfds_t n) {
    while (!stop_) {
      if (poll(fds, n, 50) > 0) return true;
    }
    return false;
  }
  void acceptLoop() {
    pollfd p{listen_, POLLIN, 0};
    while (wait(&p, 1)) {
      const int client = accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      relays_.emplace_back([this, client] { relay(client); });
    }
  }
  void relay(int client) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(server, reinterpret_cast<const sockaddr*>(&target_), sizeof target_) == 0) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      char buf[16384];
      while (wait(fds, 2)) {
        const bool up = fds[0].revents != 0;
        const int from = up ? client : server;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) break;
        // A query packet: 3 length bytes, a sequence byte, 0x03, the text.
        if (up && n >= 11 && std::string(buf + 4, 7) == std::string("\x03") + "COMMIT") {
          cuts_++;
          break;
        }
        if (write(up ? server : client, buf, static_cast<size_t>(n)) != n) break;
      }
    }
    close(server);
    close(client);
  }

  sockaddr_in target_{};
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> cuts_{0};
  std::thread accepter_;
  std::mutex mu_;
  std::vector<std::thread> relays_;  // guarded by mu_
};

// A loopback listener that accepts connections and never says a word, as
// a server does that hangs; or, given trickle, one that sends a greeting
// that never ends, one byte per trickle, so that no read of the client
// waits long. HangUp closes what it accepted.
class SilentServer {
 public:
  explicit SilentServer(std::chrono::milliseconds trickle = {}) {
    listen_ = ListenLoopback(port_);
    if (port_ == 0) return;
    accepter_ = std::thread([this, trickle] {
      pollfd p{listen_, POLLIN, 0};
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        if (poll(&p, 1, 50) > 0) {
          const int fd = accept(listen_, nullptr, nullptr);
          std::lock_guard<std::mutex> lock(mu_);
          if (fd >= 0) accepted_.push_back(fd);
        }
        if (trickle.count() == 0 || std::chrono::steady_clock::now() < next) continue;
        next = std::chrono::steady_clock::now() + trickle;
        // A packet head of the greatest length, then its bytes one by one.
        static const unsigned char head[] = {0xff, 0xff, 0xff, 0x00};
        std::lock_guard<std::mutex> lock(mu_);
        for (size_t i = 0; i < accepted_.size(); i++) {
          const size_t at = sent_[accepted_[i]]++;
          const unsigned char byte = at < sizeof head ? head[at] : 'x';
          (void)!send(accepted_[i], &byte, 1, MSG_NOSIGNAL);
        }
      }
    });
  }
  ~SilentServer() {
    stop_ = true;
    if (accepter_.joinable()) accepter_.join();
    HangUp();
    if (listen_ >= 0) close(listen_);
  }
  int Port() const { return port_; }
  // Connections accepted and not hung up.
  size_t Accepted() {
    std::lock_guard<std::mutex> lock(mu_);
    return accepted_.size();
  }
  void HangUp() {
    std::lock_guard<std::mutex> lock(mu_);
    for (int fd : accepted_) close(fd);
    accepted_.clear();
    sent_.clear();
  }

 private:
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accepter_;
  std::mutex mu_;
  std::vector<int> accepted_;  // guarded by mu_
  std::map<int, size_t> sent_;  // guarded by mu_; bytes sent per connection
};

}  // namespace db_utils::testing

// Skips the test (fails it under CI) when the test server is absent;
// else declares dsn with its connection text.
#define QUORIN_REQUIRE_MYSQL(dsn)                                                          \
  const std::string dsn = ::db_utils::testing::TestDSN();                                  \
  if (dsn.empty()) {                                                                       \
    if (::corekit::testing::UnderCI()) FAIL() << "QUORIN_TEST_MYSQL not set under CI";      \
    GTEST_SKIP() << "QUORIN_TEST_MYSQL not set: start scripts/test-services.sh";          \
  }

namespace db_utils::testing {

// Skips or fails the current test like QUORIN_REQUIRE_MYSQL; for fixtures.
#define QUORIN_REQUIRE_MYSQL_IN_SETUP(dsn)                                                 \
  dsn = ::db_utils::testing::TestDSN();                                                    \
  if (dsn.empty()) {                                                                       \
    if (::corekit::testing::UnderCI()) FAIL() << "QUORIN_TEST_MYSQL not set under CI";      \
    GTEST_SKIP() << "QUORIN_TEST_MYSQL not set: start scripts/test-services.sh";          \
  }

}  // namespace db_utils::testing
