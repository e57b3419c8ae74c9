// Server: the HTTP/1.1 server of the process, on the shared network I/O
// context (platform/netio). Each connection is one coroutine on the I/O
// threads that reads and parses requests, keeps the connection alive and
// enforces the time and size limits; every handler runs on a handler pool
// (handler_pool.h), never on an I/O thread, and its reply streams back
// through the connection.
//
// A route whose handler streams bodies (Handler::StreamsBody) runs as soon
// as the head is read and takes the body while it arrives, a few pieces
// ahead at most; its body has no limit of the server, its read timeout
// counts from the last bytes and its write timeout from the reply's first.
//
// A handler that fails with an exception ends its connection; the failure
// is printed to standard error. Thread-safe: Close may come from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "corekit/error.h"
#include "corekit/time.h"
#include "platform/httpserver/handler.h"
#include "platform/httpserver/handler_pool.h"
#include "platform/netio/conn_cap.h"

namespace httpserver {

// Request bodies above this get 413 unless a server sets its own limit
// (streamed bodies excepted).
inline constexpr int64_t kDefaultMaxBodyBytes = 8 << 20;
inline constexpr corekit::Duration kDefaultHeadTimeout = 10 * corekit::Second;
// Bytes a second a request body must keep up on average.
inline constexpr int64_t kDefaultMinBodyRate = 1024;
// The head timeout of servers made from now on that set none; d <= 0:
// kDefaultHeadTimeout.
void SetDefaultHeadTimeout(corekit::Duration d);
corekit::Duration DefaultHeadTimeout();

struct ServerOptions {
  // Reading one request, head and body; 0: no limit.
  corekit::Duration ReadTimeout = 0;
  // From the end of the request read to the end of the reply; 0: no limit.
  corekit::Duration WriteTimeout = 0;
  // Waiting for the next request on a kept-alive connection; 0: ReadTimeout.
  corekit::Duration IdleTimeout = 0;
  // A request head must arrive whole within this, from the connection or
  // the end of the reply before it, however its bytes trickle in (the
  // shorter of it and the read or idle timeout); 0: no such limit.
  corekit::Duration HeadTimeout = DefaultHeadTimeout();
  // A body must arrive at this many bytes a second on average, counted
  // from the end of its head after a grace of the head timeout (10 s when
  // that is off), however its bytes trickle in; time a streamed body
  // waits for its handler does not count. Past it a plain body gets 408
  // and a streamed one ends with an error for its handler. 0: no bound.
  int64_t MinBodyRate = kDefaultMinBodyRate;
  // The most connections open at once; the next is refused at once with
  // 503. <= 0: netio::DefaultConnCap(). Never more than the server's share
  // of the process's connection budget (platform/netio/conn_cap.h).
  int64_t MaxConns = 0;
  // Whose share of the budget it takes: every HTTP port of this process
  // serves the control routes, so the control ports' room by default.
  netio::ShareKind Share = netio::ShareKind::kControl;
  int64_t MaxHeaderBytes = 1 << 20;  // larger heads get 431
  int64_t MaxBodyBytes = kDefaultMaxBodyBytes;
  HandlerPool* Pool = nullptr;  // DefaultHandlerPool() when null
};

// "http: Server closed": what Serve returns after Close. One shared value.
const corekit::Error& ErrServerClosed();

class Server {
 public:
  // A null handler serves DefaultServeMux().
  Server(std::shared_ptr<Handler> handler, ServerOptions opts);
  // Closes the server.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens: network "tcp", "tcp4" or "tcp6"; address "host:port"
  // (an empty host listens on every address, port 0 picks a free port).
  // Errors read "listen tcp4 :8081: bind: Address already in use".
  corekit::Error Listen(std::string_view network, std::string_view address);
  // The bound address ("127.0.0.1:39211") once listening.
  std::string Addr() const;
  // Serves until Close; returns ErrServerClosed, or the error that stopped
  // accepting. REQUIRES: Listen succeeded; called once.
  corekit::Error Serve();
  // Stops accepting, closes every connection and makes Serve return.
  // Handlers still running finish; their writes fail.
  void Close();

  struct State;

 private:
  std::shared_ptr<State> st_;
};

}  // namespace httpserver
