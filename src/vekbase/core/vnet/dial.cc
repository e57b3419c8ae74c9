#include "vekbase/core/vnet/dial.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "corekit/format.h"

namespace vnet {

namespace {

// "host:port" or "[v6]:port"; false without a ":".
bool splitHostPort(std::string_view addr, std::string& host, std::string& port) {
  size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = addr.substr(0, colon);
  port = addr.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return true;
}

corekit::Error sysError(std::string_view op, std::string_view addr, int err) {
  return corekit::Errorf("%s tcp %s: %s", op, addr, ErrnoText(err));
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool recvAll(int fd, uint8_t* buf, size_t n) {
  while (n > 0) {
    ssize_t got = ::recv(fd, buf, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buf += got;
    n -= static_cast<size_t>(got);
  }
  return true;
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

corekit::Error socksConnect(int fd, std::string_view proxyAddr, std::string_view addr) {
  auto fail = [&](std::string_view why) { return corekit::Errorf("socks connect tcp %s->%s: %s", proxyAddr, addr, why); };
  std::string host, port;
  if (!splitHostPort(addr, host, port)) return fail("missing port in address");
  char* end = nullptr;
  unsigned long portN = std::strtoul(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || portN > 65535) return fail("invalid port " + port);

  if (!sendAll(fd, std::string_view("\x05\x01\x00", 3))) return fail("write failed");
  uint8_t choice[2];
  if (!recvAll(fd, choice, 2)) return fail("read failed");
  if (choice[0] != 5) return fail("unexpected protocol version " + std::to_string(choice[0]));
  if (choice[1] != 0) return fail("no acceptable authentication methods");

  std::string req("\x05\x01\x00", 3);
  if (!appendSocksAddr(req, host)) return fail("invalid host " + host);
  req += static_cast<char>(portN >> 8);
  req += static_cast<char>(portN & 0xff);
  if (!sendAll(fd, req)) return fail("write failed");

  uint8_t reply[4];
  if (!recvAll(fd, reply, 4)) return fail("read failed");
  if (reply[0] != 5) return fail("unexpected protocol version " + std::to_string(reply[0]));
  if (reply[1] != 0) return fail("unknown error " + std::to_string(reply[1]));
  size_t bound = 0;
  uint8_t len = 0;
  switch (reply[3]) {
    case 1: bound = 4; break;
    case 4: bound = 16; break;
    case 3:
      if (!recvAll(fd, &len, 1)) return fail("read failed");
      bound = len;
      break;
    default: return fail("unknown address type " + std::to_string(reply[3]));
  }
  uint8_t rest[256 + 2];
  if (!recvAll(fd, rest, bound + 2)) return fail("read failed");
  return {};
}

}  // namespace

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::pair<int, corekit::Error> DialTcp(std::string_view addr) {
  std::string host, port;
  if (!splitHostPort(addr, host, port)) return {-1, corekit::Errorf("dial tcp %s: missing port in address", addr)};
  if (host.empty()) host = "localhost";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res); rc != 0) {
    return {-1, corekit::Errorf("dial tcp %s: %s", addr, ::gai_strerror(rc))};
  }
  int lastErr = ECONNREFUSED;
  int fd = -1;
  for (addrinfo* ai = res; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastErr = errno;
      continue;
    }
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      lastErr = errno;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(res);
  if (fd < 0) return {-1, sysError("dial", addr, lastErr)};
  return {fd, {}};
}

std::pair<int, corekit::Error> DialSocks5(std::string_view proxyAddr, std::string_view addr) {
  auto [fd, err] = DialTcp(proxyAddr);
  if (err) return {-1, err};
  if (err = socksConnect(fd, proxyAddr, addr); err) {
    ::close(fd);
    return {-1, err};
  }
  return {fd, {}};
}

}  // namespace vnet
