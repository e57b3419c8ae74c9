// Taking a connection over from the server, for protocols that start as an
// HTTP request and then leave HTTP (WebSocket). Pulls in Asio: include it
// from .cc files of network packages only.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <string>

namespace httpserver {

// Receives the connection's socket (its executor is a context run by one
// thread) and the bytes the server had read past the request.
using HijackFunc = std::function<void(boost::asio::ip::tcp::socket socket, std::string buffered)>;

// Offered by the server's reply writers: dynamic_cast<Hijacker*>(&w).
class Hijacker {
 public:
  virtual ~Hijacker() = default;
  // Claims the connection: nothing of the reply goes out, and once the
  // handler has returned the server forgets the connection and calls fn
  // with it, on the connection's thread. The server's Close does not reach
  // a connection taken over. False, changing nothing, once the reply's
  // head is out or the connection was claimed already.
  virtual bool Hijack(HijackFunc fn) = 0;
};

}  // namespace httpserver
