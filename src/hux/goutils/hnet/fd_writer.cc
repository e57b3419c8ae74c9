/*
 * Sends bytes on a borrowed descriptor, waiting in poll while the socket is full. A write holds
 * the lock shared until it returns, so Shutdown, also shared, can get in and end it, whereas
 * Detach needs the lock alone and waits. Without Shutdown first, Detach could wait as long as the
 * peer does not read.
 */
#include "hux/goutils/hnet/fd_writer.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace hnet {
namespace {

corekit::Error WriteError(int errnum) { return corekit::NewError(std::string("write: ") + std::strerror(errnum), errnum); }

}  // namespace

void FdWriter::Attach(int fd) {
  std::unique_lock lock(mu_);
  fd_ = fd;
}

void FdWriter::Shutdown() {
  std::shared_lock lock(mu_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void FdWriter::Detach() {
  std::unique_lock lock(mu_);
  fd_ = -1;
}

std::pair<int64_t, corekit::Error> FdWriter::Write(std::string_view data) {
  std::shared_lock lock(mu_);
  if (fd_ < 0) return {0, corekit::NewError("use of closed network connection")};
  int64_t written = 0;
  while (!data.empty()) {
    // MSG_DONTWAIT makes a full socket return EAGAIN even on a blocking descriptor; MSG_NOSIGNAL
    // gives EPIPE instead of a SIGPIPE.
    ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      written += n;
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Shutdown wakes this wait: the socket then reports an error.
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return {written, WriteError(errno)};
      continue;
    }
    return {written, WriteError(errno)};
  }
  return {written, corekit::Error()};
}

}  // namespace hnet
