// The socket side of a server connection (this package's .cc files only).
#pragma once

#include "hux/goutils/hnet/asio_socket.h"

namespace hnet {

using Strand = asio::strand<asio::io_context::executor_type>;

struct ConnIo {
  ConnIo(tcp::socket s, Strand st) : strand(std::move(st)), sock(std::move(s)), wake(strand) {}

  Strand strand;  // the socket's executor
  tcp::socket sock;
  asio::steady_timer wake;  // the queue writer waits on it; cancelled to wake it
};

}  // namespace hnet
