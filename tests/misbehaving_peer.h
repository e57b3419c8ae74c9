// Peers that misbehave, for the process tests of every plugin that dials
// out: each listens on 127.0.0.1 (a port of its own), serves every
// connection the same way and counts the connections it was dialled.
// Header-only; runs a thread of its own until destroyed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quorin_testing {

enum class Misbehaviour {
  kAcceptAndClose,   // closes each connection at once
  kGarbage,          // answers anything it is sent with bytes of no protocol, and keeps the connection
  kAnswerThenClose,  // answers the first bytes it is sent with the reply, then closes
  kSilent,           // takes the connection and never sends a byte
  kTrickle,          // sends the reply a byte every 100 ms
  kHugeSize,         // sends the reply (which declares a huge size) and nothing more
};

inline const char* NameOf(Misbehaviour m) {
  switch (m) {
    case Misbehaviour::kAcceptAndClose: return "accept-and-close";
    case Misbehaviour::kGarbage: return "garbage";
    case Misbehaviour::kAnswerThenClose: return "answer-then-close";
    case Misbehaviour::kSilent: return "silent";
    case Misbehaviour::kTrickle: return "trickle";
    case Misbehaviour::kHugeSize: return "huge-size";
  }
  return "?";
}

// Every what in text replaced by with: "ADDR" in a plugin definition
// becomes a peer's address.
inline std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size())) {
    text.replace(p, what.size(), with);
  }
  return text;
}

class MisbehavingPeer {
 public:
  explicit MisbehavingPeer(Misbehaviour how, std::string reply = "") : how_(how), reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    socklen_t len = sizeof sa;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) == 0 && ::listen(fd_, 64) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
      port_ = ntohs(sa.sin_port);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~MisbehavingPeer() {
    stop_ = true;
    thread_.join();
    for (auto& c : conns_) ::close(c.fd);
    ::close(fd_);
  }
  MisbehavingPeer(const MisbehavingPeer&) = delete;
  MisbehavingPeer& operator=(const MisbehavingPeer&) = delete;

  int Port() const { return port_; }
  std::string Addr() const { return "127.0.0.1:" + std::to_string(port_); }
  // Connections taken so far: the dials of the client.
  int Dials() const { return dials_.load(); }
  // From now on closes the connections it holds and each new one at once,
  // as a peer that went away would.
  void Hangup() { hangup_ = true; }

 private:
  struct Conn {
    int fd;
    size_t sent = 0;  // of the reply, when trickling
  };

  void run() {
    static const std::string kGarbageBytes("\x01\xff!garbage\x00\r\n\x80\xfe", 15);
    auto lastTick = std::chrono::steady_clock::now();
    while (!stop_) {
      if (hangup_) {
        for (auto& c : conns_) ::close(c.fd);
        conns_.clear();
      }
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      for (auto& c : conns_) fds.push_back({c.fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 50);
      std::vector<Conn> kept;
      for (size_t i = 0; i < conns_.size(); i++) {
        Conn c = conns_[i];
        bool keep = true;
        if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
          char buf[65536];
          ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN)) {
            keep = false;
          } else if (n > 0 && how_ == Misbehaviour::kGarbage) {
            (void)!::send(c.fd, kGarbageBytes.data(), kGarbageBytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          } else if (n > 0 && how_ == Misbehaviour::kAnswerThenClose) {
            (void)!::send(c.fd, reply_.data(), reply_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            keep = false;
          }
        }
        if (keep && how_ == Misbehaviour::kTrickle && c.sent < reply_.size() &&
            std::chrono::steady_clock::now() - lastTick >= std::chrono::milliseconds(100)) {
          if (::send(c.fd, reply_.data() + c.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) c.sent++;
        }
        if (keep) {
          kept.push_back(c);
        } else {
          ::close(c.fd);
        }
      }
      if (std::chrono::steady_clock::now() - lastTick >= std::chrono::milliseconds(100)) {
        lastTick = std::chrono::steady_clock::now();
      }
      conns_.swap(kept);
      if (fds[0].revents & POLLIN) accept();
    }
  }

  void accept() {
    for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
      dials_++;
      if (how_ == Misbehaviour::kAcceptAndClose || hangup_) {
        ::close(c);
        continue;
      }
      if (how_ == Misbehaviour::kHugeSize) (void)!::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      conns_.push_back({c});
    }
  }

  const Misbehaviour how_;
  const std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hangup_{false};
  std::atomic<int> dials_{0};
  std::vector<Conn> conns_;  // the thread's
  std::thread thread_;
};

}  // namespace quorin_testing
