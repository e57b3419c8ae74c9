// NetConn: an accepted connection handed on by NetListener. It owns the
// socket until Release gives the descriptor to a new owner (which may
// adopt it into its own socket object); otherwise it closes it when
// destroyed. Not thread-safe: one owner at a time.
#pragma once

#include <memory>
#include <string>

namespace hnet {

class NetConn {
 public:
  NetConn(int fd, std::string network, std::string localAddr, std::string remoteAddr);
  ~NetConn();
  NetConn(const NetConn&) = delete;
  NetConn& operator=(const NetConn&) = delete;

  const std::string& Network() const { return network_; }
  const std::string& LocalAddr() const { return local_; }
  const std::string& RemoteAddr() const { return remote_; }
  // The descriptor, now the caller's to close; -1 when none is left.
  int Release();
  void Close();

 private:
  int fd_;
  std::string network_;
  std::string local_;
  std::string remote_;
};

using NetConnPtr = std::unique_ptr<NetConn>;

}  // namespace hnet
