// The socket side of a server connection (this package's .cc files only).
#pragma once

#include "hux/goutils/hnet/asio_socket.h"

namespace hnet {

struct ConnIo {
  explicit ConnIo(tcp::socket s) : sock(std::move(s)), wake(sock.get_executor()) {}

  tcp::socket sock;
  asio::steady_timer wake;  // the queue writer waits on it; cancelled to wake it
};

}  // namespace hnet
