// Test helpers: plain blocking client and listening sockets with time
// limits (and, for peers that fall behind, small receive buffers), and the
// descriptor limit raised for tests with many connections.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace hnet {

// "ip:port" as an IPv4 socket address.
inline sockaddr_in SockAddrOf(const std::string& addr) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return sa;
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(addr.substr(colon + 1))));
  ::inet_pton(AF_INET, addr.substr(0, colon).c_str(), &sa.sin_addr);
  return sa;
}

// A small receive buffer keeps the window small, so that a peer that does
// not read soon stops taking bytes.
inline void SetRecvBuffer(int fd, int bytes) {
  if (bytes > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

class TestSocket {
 public:
  // Connects to "ip:port"; ok() tells whether it worked. rcvbuf > 0 sets
  // the receive buffer first.
  explicit TestSocket(const std::string& addr, int rcvbuf = 0) {
    sockaddr_in sa = SockAddrOf(addr);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    SetRecvBuffer(fd_, rcvbuf);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) Close();
  }
  // Takes over an accepted descriptor.
  explicit TestSocket(int fd) : fd_(fd) {}
  ~TestSocket() { Close(); }
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // true once all of data went out, within 30 s.
  bool Send(std::string_view data) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!data.empty() && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      if (n > 0) data.remove_prefix(static_cast<size_t>(n));
    }
    return data.empty();
  }
  // Reads until n bytes came, the peer closed or the limit passed.
  std::string Recv(size_t n, std::chrono::seconds limit = std::chrono::seconds(5)) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
      if (got <= 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }
  // true once the peer has closed the connection (within 5 s).
  bool PeerClosed() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      if (::recv(fd_, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A listening socket on 127.0.0.1 port 0 whose connections read only when
// the test reads them.
class TestListener {
 public:
  // rcvbuf > 0: the receive buffer of the accepted connections.
  explicit TestListener(int rcvbuf = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    SetRecvBuffer(fd_, rcvbuf);
    sockaddr_in sa = SockAddrOf("127.0.0.1:0");
    socklen_t len = sizeof sa;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      return;
    }
    addr_ = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  }
  ~TestListener() { ::close(fd_); }
  TestListener(const TestListener&) = delete;
  TestListener& operator=(const TestListener&) = delete;

  // Empty when listening failed.
  const std::string& Addr() const { return addr_; }
  // The next connection, waiting up to 30 s; !ok() when none came.
  std::unique_ptr<TestSocket> Accept() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return std::make_unique<TestSocket>(-1);
    return std::make_unique<TestSocket>(::accept(fd_, nullptr, nullptr));
  }

 private:
  int fd_;
  std::string addr_;
};

// Shrinks the send buffer of this process's socket at the other end of
// peer (one of the test's own sockets): one that does not read then stops
// taking bytes after a few kilobytes, not megabytes. false when there is
// no such socket.
inline bool ShrinkSendBufferOf(const TestSocket& peer, int bytes = 4096) {
  sockaddr_in local{}, remote{};
  socklen_t len = sizeof local;
  if (::getsockname(peer.fd(), reinterpret_cast<sockaddr*>(&local), &len) != 0) return false;
  len = sizeof remote;
  if (::getpeername(peer.fd(), reinterpret_cast<sockaddr*>(&remote), &len) != 0) return false;
  auto same = [](const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
  };
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return false;
  bool done = false;
  while (dirent* e = ::readdir(dir)) {
    int fd = std::atoi(e->d_name);
    if (fd <= 2 || fd == peer.fd()) continue;
    sockaddr_in a{}, b{};
    socklen_t alen = sizeof a, blen = sizeof b;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &alen) != 0 || a.sin_family != AF_INET ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&b), &blen) != 0 || !same(a, remote) || !same(b, local)) {
      continue;
    }
    done = ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
    break;
  }
  ::closedir(dir);
  return done;
}

// Makes accepting fail on the listening socket bound to port (accept then
// reports EINVAL); false when there is none right now.
inline bool BreakListener(uint16_t port) {
  for (int fd = 0; fd < 4096; fd++) {
    int accepting = 0;
    socklen_t len = sizeof accepting;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &len) != 0 || !accepting) continue;
    sockaddr_in sa{};
    socklen_t salen = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &salen) != 0 || ntohs(sa.sin_port) != port) continue;
    return ::shutdown(fd, SHUT_RD) == 0;
  }
  return false;
}

// The port of "ip:port".
inline uint16_t PortOf(const std::string& addr) {
  return static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));
}

// Raises the soft descriptor limit to the hard one.
inline void RaiseFdLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
}

}  // namespace hnet
