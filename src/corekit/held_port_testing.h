// The port of a test that must hand one to the code before anything
// listens (a listen address in settings, a server the test starts): every
// test takes it here. Port 0 and the local ends of outgoing connections
// lie in the kernel's ephemeral range, where any process of the machine
// may hold a port at any moment; these ports lie below it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <utility>

namespace corekit::testing {

// The first port of the ephemeral range.
inline int EphemeralLow() {
  int low = 32768, high = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  return low;
}

// A port kept for the code under test: bound and not listening, with
// SO_REUSEADDR set only once bound, so nobody else can bind it (nor keep
// it the same way) while a listener that sets SO_REUSEADDR (quorin's,
// redis-server's, mosquitto's) still can. Picked at random below the
// ephemeral range, so that tests running side by side seldom try the same
// one. port() is 0 when none could be had.
class HeldPort {
 public:
  HeldPort() {
    const int low = EphemeralLow();
    const int first = std::max(1024, low - 16384);
    static std::mt19937 pick{std::random_device{}()};
    static std::mutex mu;
    std::lock_guard<std::mutex> lock(mu);
    std::uniform_int_distribution<int> in(first, low - 1);
    for (int tries = 0; tries < 1000 && fd_ < 0; tries++) {
      const int port = in(pick);
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      a.sin_port = htons(static_cast<uint16_t>(port));
      const int one = 1;
      if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0) {
        fd_ = fd;
        port_ = port;
      } else {
        close(fd);
      }
    }
  }
  ~HeldPort() { Release(); }
  HeldPort(HeldPort&& o) noexcept : fd_(std::exchange(o.fd_, -1)), port_(o.port_) {}
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  HeldPort& operator=(HeldPort&&) = delete;

  int port() const { return port_; }
  std::string Addr() const { return "127.0.0.1:" + std::to_string(port_); }
  // Listens on it: a listener of the code fails with "Address already in
  // use" until Release.
  bool Listen() { return fd_ >= 0 && listen(fd_, 16) == 0; }
  // Lets the port go; it keeps its number.
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace corekit::testing
