#include "vekbase/core/vnet/tcp_cli_conn.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "corekit/format.h"
#include "corekit/io_errors.h"
#include "vekbase/core/vnet/dial.h"

namespace vnet {

// Owns the descriptor. Close only shuts it down, which wakes a read on
// another thread; the descriptor itself is closed with the last holder,
// so a read in progress never meets a reused number.
struct TcpCliConn::Socket {
  explicit Socket(int fd) : fd(fd) {}
  ~Socket() { ::close(fd); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  const int fd;
};

const corekit::Error& ErrEOF() {
  static const corekit::Error& err = corekit::NewProcessError("EOF");
  return err;
}

const corekit::Error& ErrReadTimeout() {
  static const corekit::Error& err = corekit::NewProcessError("read tcp: i/o timeout");
  return err;
}

namespace {

corekit::Error opError(std::string_view op, int err) { return corekit::Errorf("%s tcp: %s", op, ErrnoText(err)); }

}  // namespace

TcpCliConnPtr NewTcpCliConn() { return std::make_shared<TcpCliConn>(); }

std::string TcpCliConn::GetRemoteAddr() const {
  std::lock_guard lk(mu_);
  return addr;
}

bool TcpCliConn::ConfigRemoteAddr(std::string_view v) {
  std::lock_guard lk(mu_);
  if (addr == v) return false;
  addr = v;
  return true;
}

bool TcpCliConn::ConfigProxyDialAddr(std::string_view v) {
  std::lock_guard lk(mu_);
  if (proxyDialAddr == v) return false;
  proxyDialAddr = v;
  return true;
}

std::shared_ptr<TcpCliConn::Socket> TcpCliConn::current() const {
  std::lock_guard lk(mu_);
  return conn;
}

corekit::Error TcpCliConn::Open() {
  std::string to, proxy;
  auto cancel = std::make_shared<DialCancel>();
  {
    std::lock_guard lk(mu_);
    to = addr;
    proxy = proxyDialAddr;
    dialing = cancel;
  }
  auto [fd, err] = proxy.empty() ? DialTcp(to, kDialTimeout, cancel.get())
                                 : DialSocks5(proxy, to, kDialTimeout, cancel.get());
  {
    std::lock_guard lk(mu_);
    if (dialing == cancel) dialing.reset();
    // A Close that came while the dial finished wins over it.
    if (!err && cancel->Cancelled()) {
      ::close(fd);
      err = corekit::Errorf("dial tcp %s: operation was canceled", to);
    }
    if (!err) conn = std::make_shared<Socket>(fd);
  }
  if (err) {
    if (OnConnectFail) OnConnectFail(*this, err);
    return err;
  }
  if (OnConneceted) OnConneceted(*this);
  return {};
}

int TcpCliConn::CheckConnect() {
  if (current()) return 0;
  return Open() ? -1 : 1;
}

std::pair<int64_t, corekit::Error> TcpCliConn::Read(std::span<char> buf) {
  auto s = current();
  if (!s) return {-1, corekit::ErrClosedPipe};
  for (;;) {
    ssize_t n = ::recv(s->fd, buf.data(), buf.size(), 0);
    if (n > 0 || buf.empty()) return {n, {}};
    if (n == 0) return {0, ErrEOF()};
    if (errno != EINTR) return {0, opError("read", errno)};
  }
}

std::pair<int64_t, corekit::Error> TcpCliConn::ReadWithin(std::span<char> buf, corekit::Duration d) {
  if (d <= 0) return Read(buf);
  auto s = current();
  if (!s) return {-1, corekit::ErrClosedPipe};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(d);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {0, ErrReadTimeout()};
    pollfd p{s->fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, 60000)));
    if (r < 0 && errno != EINTR) return {0, opError("read", errno)};
    // Readable, ended or failed: the read tells which.
    if (r > 0) return Read(buf);
  }
}

std::pair<int64_t, corekit::Error> TcpCliConn::Write(std::string_view data) {
  auto s = current();
  if (!s) return {-1, corekit::ErrClosedPipe};
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(s->fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {static_cast<int64_t>(done), opError("write", errno)};
    done += static_cast<size_t>(n);
  }
  return {static_cast<int64_t>(done), {}};
}

corekit::Error TcpCliConn::Close() {
  std::shared_ptr<Socket> s;
  {
    std::lock_guard lk(mu_);
    s.swap(conn);
    if (dialing) dialing->Cancel();
  }
  if (!s) return corekit::ErrClosedPipe;
  if (::shutdown(s->fd, SHUT_RDWR) != 0 && errno != ENOTCONN) return opError("close", errno);
  return {};
}

}  // namespace vnet
