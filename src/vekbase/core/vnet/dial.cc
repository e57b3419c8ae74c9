#include "vekbase/core/vnet/dial.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

#include "corekit/format.h"

namespace vnet {

namespace {

using Clock = std::chrono::steady_clock;

// The bound of one dial: its end and the cancel it watches.
struct Deadline {
  Clock::time_point end;
  const DialCancel* cancel;
};

// "i/o timeout", "operation was canceled", or the errno text.
std::string whyText(int err) {
  if (err == ETIMEDOUT) return "i/o timeout";
  if (err == ECANCELED) return "operation was canceled";
  return ErrnoText(err);
}

corekit::Error sysError(std::string_view op, std::string_view addr, int err) {
  return corekit::Errorf("%s tcp %s: %s", op, addr, whyText(err));
}

// Waits until fd is ready for events: 0, ETIMEDOUT, ECANCELED or errno.
int waitReady(int fd, short events, const Deadline& dl) {
  for (;;) {
    if (dl.cancel && dl.cancel->Cancelled()) return ECANCELED;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(dl.end - Clock::now()).count();
    if (left <= 0) return ETIMEDOUT;
    pollfd fds[2] = {{fd, events, 0}, {dl.cancel ? dl.cancel->WakeFd() : -1, POLLIN, 0}};
    int n = ::poll(fds, dl.cancel ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 1000)));
    if (n < 0 && errno != EINTR) return errno;
    if (n > 0 && fds[1].revents != 0) return ECANCELED;
    if (n > 0 && fds[0].revents != 0) return 0;
  }
}

// Sends all of data: 0 or the reason of the failure.
int sendAll(int fd, std::string_view data, const Deadline& dl) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n == 0 ? EPIPE : errno;
    if (int err = waitReady(fd, POLLOUT, dl)) return err;
  }
  return 0;
}

// Reads exactly n bytes: 0, or the reason (ECONNRESET at the peer's end).
int recvAll(int fd, uint8_t* buf, size_t n, const Deadline& dl) {
  while (n > 0) {
    ssize_t got = ::recv(fd, buf, n, 0);
    if (got > 0) {
      buf += got;
      n -= static_cast<size_t>(got);
      continue;
    }
    if (got == 0) return ECONNRESET;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (int err = waitReady(fd, POLLIN, dl)) return err;
  }
  return 0;
}

// The CONNECT request's address: IPv4 and IPv6 literals as such, any other
// host as a name for the proxy to resolve.
bool appendSocksAddr(std::string& req, const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    req += '\x01';
    req.append(reinterpret_cast<const char*>(&v4), sizeof v4);
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    req += '\x04';
    req.append(reinterpret_cast<const char*>(&v6), sizeof v6);
  } else {
    if (host.empty() || host.size() > 255) return false;
    req += '\x03';
    req += static_cast<char>(host.size());
    req += host;
  }
  return true;
}

corekit::Error socksConnect(int fd, std::string_view proxyAddr, std::string_view addr, const Deadline& dl) {
  auto fail = [&](std::string_view why) { return corekit::Errorf("socks connect tcp %s->%s: %s", proxyAddr, addr, why); };
  auto ioFail = [&](std::string_view op, int err) {
    return fail(err == ETIMEDOUT || err == ECANCELED ? whyText(err) : std::string(op) + " failed");
  };
  std::string host, port;
  if (!SplitHostPort(addr, host, port)) return fail("missing port in address");
  const int portN = ParsePort(port);
  if (portN == 0) return fail("invalid port " + port);

  if (int err = sendAll(fd, std::string_view("\x05\x01\x00", 3), dl)) return ioFail("write", err);
  uint8_t choice[2];
  if (int err = recvAll(fd, choice, 2, dl)) return ioFail("read", err);
  if (choice[0] != 5) return fail("unexpected protocol version " + std::to_string(choice[0]));
  if (choice[1] != 0) return fail("no acceptable authentication methods");

  std::string req("\x05\x01\x00", 3);
  if (!appendSocksAddr(req, host)) return fail("invalid host " + host);
  req += static_cast<char>(portN >> 8);
  req += static_cast<char>(portN & 0xff);
  if (int err = sendAll(fd, req, dl)) return ioFail("write", err);

  uint8_t reply[4];
  if (int err = recvAll(fd, reply, 4, dl)) return ioFail("read", err);
  if (reply[0] != 5) return fail("unexpected protocol version " + std::to_string(reply[0]));
  if (reply[1] != 0) return fail("unknown error " + std::to_string(reply[1]));
  size_t bound = 0;
  uint8_t len = 0;
  switch (reply[3]) {
    case 1: bound = 4; break;
    case 4: bound = 16; break;
    case 3:
      if (int err = recvAll(fd, &len, 1, dl)) return ioFail("read", err);
      bound = len;
      break;
    default: return fail("unknown address type " + std::to_string(reply[3]));
  }
  uint8_t rest[256 + 2];
  if (int err = recvAll(fd, rest, bound + 2, dl)) return ioFail("read", err);
  return {};
}

// A non-blocking connected descriptor, or (-1, the reason).
std::pair<int, int> connectOne(const addrinfo* ai, const Deadline& dl) {
  int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) return {-1, errno};
  int err = 0;
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    err = errno == EINPROGRESS ? waitReady(fd, POLLOUT, dl) : errno;
    socklen_t len = sizeof err;
    if (err == 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  }
  if (err != 0) {
    ::close(fd);
    return {-1, err};
  }
  return {fd, 0};
}

std::pair<int, corekit::Error> dialNonBlocking(std::string_view addr, const Deadline& dl) {
  std::string host, port;
  if (!SplitHostPort(addr, host, port)) return {-1, corekit::Errorf("dial tcp %s: missing port in address", addr)};
  if (ParsePort(port) == 0) return {-1, corekit::Errorf("dial tcp %s: invalid port", addr)};
  if (host.empty()) host = "localhost";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res); rc != 0) {
    return {-1, corekit::Errorf("dial tcp %s: %s", addr, ::gai_strerror(rc))};
  }
  int lastErr = ECONNREFUSED;
  int fd = -1;
  for (addrinfo* ai = res; ai != nullptr && fd < 0; ai = ai->ai_next) {
    std::tie(fd, lastErr) = connectOne(ai, dl);
    if (lastErr == ETIMEDOUT || lastErr == ECANCELED) break;
  }
  ::freeaddrinfo(res);
  if (fd < 0) return {-1, sysError("dial", addr, lastErr)};
  return {fd, {}};
}

std::pair<int, corekit::Error> blocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int err = errno;
    ::close(fd);
    return {-1, corekit::Errorf("dial tcp: %s", ErrnoText(err))};
  }
  return {fd, {}};
}

Deadline deadlineOf(corekit::Duration timeout, const DialCancel* cancel) {
  return {Clock::now() + std::chrono::nanoseconds(timeout), cancel};
}

}  // namespace

bool SplitHostPort(std::string_view addr, std::string& host, std::string& port) {
  size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = addr.substr(0, colon);
  port = addr.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return true;
}

int ParsePort(std::string_view port) {
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  int n = std::stoi(std::string(port));
  return n <= 65535 ? n : 0;
}

DialCancel::DialCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DialCancel::~DialCancel() {
  if (fd_ >= 0) ::close(fd_);
}

void DialCancel::Cancel() {
  if (cancelled_.exchange(true) || fd_ < 0) return;
  const uint64_t one = 1;
  (void)!::write(fd_, &one, sizeof one);
}

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::pair<int, corekit::Error> DialTcp(std::string_view addr, corekit::Duration timeout, const DialCancel* cancel) {
  auto [fd, err] = dialNonBlocking(addr, deadlineOf(timeout, cancel));
  if (err) return {-1, err};
  return blocking(fd);
}

std::pair<int, corekit::Error> DialSocks5(std::string_view proxyAddr, std::string_view addr,
                                          corekit::Duration timeout, const DialCancel* cancel) {
  const Deadline dl = deadlineOf(timeout, cancel);
  auto [fd, err] = dialNonBlocking(proxyAddr, dl);
  if (err) return {-1, err};
  if (err = socksConnect(fd, proxyAddr, addr, dl); err) {
    ::close(fd);
    return {-1, err};
  }
  return blocking(fd);
}

}  // namespace vnet
