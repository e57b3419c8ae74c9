/*
 * Owns one descriptor; Release and Close both leave -1, so a later Close or the destructor cannot
 * close a number since reused.
 */
#include "hux/goutils/hnet/net_conn.h"

#include <unistd.h>

#include <utility>

namespace hnet {

NetConn::NetConn(int fd, std::string network, std::string localAddr, std::string remoteAddr)
    : fd_(fd), network_(std::move(network)), local_(std::move(localAddr)), remote_(std::move(remoteAddr)) {}

NetConn::~NetConn() { Close(); }

int NetConn::Release() { return std::exchange(fd_, -1); }

void NetConn::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace hnet
