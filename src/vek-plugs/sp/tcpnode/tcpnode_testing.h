// Test helpers of the TCP nodes: a recorder of what a node's hub
// publishes, and plain blocking loopback clients.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <any>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/format.h"
#include "corekit/subpub/subchannel.h"
#include "corekit/tasks/test_waits.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vekbase/core/vnet/vnet_testing.h"

namespace tcpnode::testing {

using tasks::Eventually;

// One message as "topic|code|arg|arg..." (bytes and texts as they are,
// errors by their text, integers as numbers).
class Recorder {
 public:
  Recorder(subpub::Subchannel& hub, std::vector<std::string> topics) : hub_(hub), topics_(std::move(topics)) {
    for (const auto& t : topics_) {
      hub_.Sub(id_, t, [this](const std::string&, const std::string& topic, const corekit::Args& args) {
        std::string line = topic;
        for (const auto& a : args) {
          if (const auto* b = std::any_cast<corekit::Bytes>(&a)) {
            line += "|" + b->str();
          } else {
            line += "|" + corekit::FormatValue(a);
          }
        }
        std::lock_guard lock(mu_);
        if (topic == sputils::kTopicData) data_ += std::any_cast<corekit::Bytes>(args.at(1)).str();
        lines_.push_back(std::move(line));
        return true;
      });
    }
  }
  // Unsub waits for a callback under way.
  ~Recorder() {
    for (const auto& t : topics_) hub_.Unsub(id_, t);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // The lines of one topic.
  std::vector<std::string> Of(const std::string& topic) {
    std::vector<std::string> out;
    for (auto& l : Lines()) {
      if (l.compare(0, topic.size() + 1, topic + "|") == 0) out.push_back(l);
    }
    return out;
  }
  // The codes published on "evt/notify", in order.
  std::vector<int64_t> NotifyCodes() {
    std::vector<int64_t> out;
    for (auto& l : Of(sputils::kTopicNotify)) out.push_back(std::stoll(l.substr(l.find('|') + 1)));
    return out;
  }
  std::string Data() {
    std::lock_guard lock(mu_);
    return data_;
  }
  bool Has(const std::string& line) {
    for (auto& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }
  bool HasPrefix(const std::string& prefix) {
    for (auto& l : Lines()) {
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }

 private:
  subpub::Subchannel& hub_;
  const std::vector<std::string> topics_;
  const std::string id_ = "test-recorder";
  std::mutex mu_;
  std::vector<std::string> lines_;  // guarded by mu_
  std::string data_;                // guarded by mu_
};

inline sockaddr_in LoopbackAddr(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// A blocking loopback client whose reads give up after 30 s.
class Client {
 public:
  explicit Client(uint16_t port, int rcvbuf = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (rcvbuf > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    timeval tv{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const sockaddr_in sa = LoopbackAddr(port);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return connected_; }
  void Send(const std::string& s) { (void)!::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  // n bytes, fewer when the peer ends first.
  std::string Recv(size_t n) { return vnet::recvN(fd_, n); }
  // Whether something (bytes or the end) is there to read within ms.
  bool Readable(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  // Whether the peer ended the connection (a read gives 0).
  bool Ended() {
    char c;
    return ::recv(fd_, &c, 1, 0) == 0;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// A loopback listener on port (0: a free one) that a restarted peer can
// bind again (SO_REUSEADDR on every socket of it); accepts give up after
// 30 s. -1 when it cannot listen.
inline int ListenLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  timeval tv{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const sockaddr_in sa = LoopbackAddr(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline uint16_t LocalPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

// The port of an "ip:port" text.
inline uint16_t PortOf(const std::string& addr) {
  return static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));
}

// The value of key in a URL-form-like status line "k=v&k=v".
inline std::string StatusField(const std::string& status, const std::string& key) {
  const std::string at = key + "=";
  size_t p = status.find(at);
  if (p == std::string::npos || (p > 0 && status[p - 1] != '&')) return "";
  size_t e = status.find('&', p);
  return status.substr(p + at.size(), e == std::string::npos ? std::string::npos : e - p - at.size());
}

}  // namespace tcpnode::testing
