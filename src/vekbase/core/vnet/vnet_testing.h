// Test helpers: a listening IPv4 loopback socket on a free port and a
// one-connection SOCKS5 server.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

namespace vnet {

// Without listen, a port where a connect is refused: bound and held while
// it lives, so that no socket of a test beside takes it meanwhile, as it
// could a port closed again.
class LoopListener {
 public:
  explicit LoopListener(bool listen = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (listen) ::listen(fd_, 8);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~LoopListener() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string Addr() const { return "127.0.0.1:" + std::to_string(port_); }
  uint16_t Port() const { return port_; }
  int Accept() { return ::accept(fd_, nullptr, nullptr); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

inline std::string recvN(int fd, size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

// A one-connection SOCKS5 server without authentication: records the
// CONNECT request, answers with replyCode and, on success, relays one
// block from the client to the target.
class TestSocks5 {
 public:
  explicit TestSocks5(uint8_t replyCode, uint8_t method = 0) {
    thread_ = std::thread([this, replyCode, method] {
      int c = proxy_.Accept();
      if (c < 0) return;
      greeting = recvN(c, 3);
      const char choice[2] = {5, static_cast<char>(method)};
      ::send(c, choice, 2, MSG_NOSIGNAL);
      if (method != 0) return (void)::close(c);
      std::string head = recvN(c, 5);  // ver cmd rsv atyp + first address byte
      request = head;
      if (head.size() == 5) {
        size_t more = head[3] == 1 ? 3 + 2 : head[3] == 4 ? 15 + 2 : static_cast<uint8_t>(head[4]) + 2;
        request += recvN(c, more);
      }
      const char reply[10] = {5, static_cast<char>(replyCode), 0, 1, 127, 0, 0, 1, 0, 0};
      ::send(c, reply, sizeof reply, MSG_NOSIGNAL);
      if (replyCode == 0) relayed = recvN(c, 4);
      ::close(c);
    });
  }
  ~TestSocks5() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::string Addr() const { return proxy_.Addr(); }

  std::string greeting, request, relayed;

 private:
  LoopListener proxy_;
  std::thread thread_;
};

}  // namespace vnet
