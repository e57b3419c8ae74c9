// The NTRIP peers of the process tests: a rover or a source over
// loopback, and the real station capture of the test data.
#pragma once

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "quorin_testing.h"

namespace quorin_testing {

// Reads give up after 30 s; every send is its own segment.
class NtripPeer {
 public:
  explicit NtripPeer(int port) : fd(dialLoopback(port)), connected(fd >= 0) {
    timeval tv{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~NtripPeer() {
    if (fd >= 0) close(fd);
  }
  NtripPeer(const NtripPeer&) = delete;
  NtripPeer& operator=(const NtripPeer&) = delete;

  bool Send(std::string_view s) {
    for (; !s.empty();) {
      ssize_t n = send(fd, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // n bytes, fewer when the peer ends the connection first.
  std::string Recv(size_t n) {
    std::string out;
    char buf[8192];
    while (out.size() < n) {
      ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }

  const int fd;
  const bool connected;
};

inline std::string stationCapture() {
  std::ifstream in(std::string(QUORIN_TESTDATA) + "/rtcm/station-a.rtcm3", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quorin_testing
