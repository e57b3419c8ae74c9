// Test helpers of the outbound NTRIP nodes: a caster stand-in on a
// loopback port that answers every request head with a fixed reply.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/tasks/test_waits.h"
#include "vekbase/core/vnet/vnet_testing.h"

namespace ntrip::testing {

using tasks::Eventually;

// Serves one connection at a time: reads the head (up to its empty line),
// sends reply and closes, or with keepOpen waits until the client closes.
class FakeUpstream {
 public:
  explicit FakeUpstream(std::string reply, bool keepOpen = false) : reply_(std::move(reply)), keepOpen_(keepOpen) {
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeUpstream() {
    stop_.store(true);
    // A connection of our own wakes the accept.
    const int wake = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(listener_.Port());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)!::connect(wake, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    {
      std::lock_guard lock(mu_);
      if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
    }
    thread_.join();
    ::close(wake);
  }
  FakeUpstream(const FakeUpstream&) = delete;
  FakeUpstream& operator=(const FakeUpstream&) = delete;

  std::string Addr() const { return listener_.Addr(); }
  int Connections() const { return connections_.load(); }
  // Connections the client ended (keepOpen only).
  int ClosedByClient() const { return closed_.load(); }
  std::vector<std::string> Heads() {
    std::lock_guard lock(mu_);
    return heads_;
  }
  // What clients sent after their heads (keepOpen only).
  std::string Received() {
    std::lock_guard lock(mu_);
    return received_;
  }
  // To the open connection; false without one.
  bool Send(const std::string& s) {
    std::lock_guard lock(mu_);
    return conn_ >= 0 && ::send(conn_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }

 private:
  void serve() {
    for (;;) {
      const int c = listener_.Accept();
      if (c < 0 || stop_.load()) {
        if (c >= 0) ::close(c);
        return;
      }
      connections_.fetch_add(1);
      timeval tv{30, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      std::string head;
      char ch;
      while (head.find("\r\n\r\n") == std::string::npos && ::recv(c, &ch, 1, 0) == 1) head += ch;
      {
        std::lock_guard lock(mu_);
        heads_.push_back(head);
        conn_ = c;
      }
      (void)!::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      if (keepOpen_) {
        char buf[256];
        while (!stop_.load()) {
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n == 0) closed_.fetch_add(1);
          if (n <= 0) break;
          std::lock_guard lock(mu_);
          received_.append(buf, static_cast<size_t>(n));
        }
      }
      {
        std::lock_guard lock(mu_);
        conn_ = -1;
      }
      ::close(c);
    }
  }

  vnet::LoopListener listener_;
  const std::string reply_;
  const bool keepOpen_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> closed_{0};
  std::mutex mu_;
  std::vector<std::string> heads_;  // guarded by mu_
  std::string received_;            // guarded by mu_
  int conn_ = -1;                   // guarded by mu_
  std::thread thread_;
};

}  // namespace ntrip::testing
