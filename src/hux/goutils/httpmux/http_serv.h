// HttpServ: the settings of one listening HTTP server and the call that
// runs it. Without a handler of its own it serves the server's default
// router, where the shared router is mounted. Thread-safe: Close may come
// from any thread while ServeHttp blocks in another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/error.h"
#include "corekit/time.h"
#include "platform/httpserver/server.h"

namespace httpmux {

class HttpServ {
 public:
  std::string Addr;
  corekit::Duration ReadTimeout = 0;   // 0: none
  corekit::Duration WriteTimeout = 0;  // 0: none
  corekit::Duration IdleTimeout = 0;   // 0: ReadTimeout
  int64_t MaxHeaderBytes = 1 << 20;
  // Larger request bodies are refused with 413.
  int64_t MaxBodyBytes = httpserver::kDefaultMaxBodyBytes;
  std::shared_ptr<httpserver::Handler> Handler;  // empty: the default router
  // Called once listening has succeeded, before serving; the listener
  // tells the bound address.
  std::function<void(httpserver::Server& listener)> OnListenSucc;

  // Listens on the network ("tcp4") at Addr and serves until Close; the
  // listen error, else the error serving ended with ("http: Server
  // closed" after Close).
  corekit::Error ServeHttp(const std::string& network);
  // Ends ServeHttp; a later ServeHttp returns at once.
  void Close();

 private:
  std::mutex mu_;
  std::shared_ptr<httpserver::Server> srv_;  // guarded by mu_
  bool closed_ = false;                      // guarded by mu_
};

std::shared_ptr<HttpServ> NewHttpServ(std::string addr);

}  // namespace httpmux
