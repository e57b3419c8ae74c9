/*
 * Runs one server from the settings in HttpServ: ServeHttp listens, publishes the server under the
 * lock and then blocks serving, while Close may stop it from another thread.
 */
#include "hux/goutils/httpmux/http_serv.h"

namespace httpmux {

corekit::Error HttpServ::ServeHttp(const std::string& network) {
  httpserver::ServerOptions opts;
  opts.ReadTimeout = ReadTimeout;
  opts.WriteTimeout = WriteTimeout;
  opts.IdleTimeout = IdleTimeout;
  opts.MaxHeaderBytes = MaxHeaderBytes;
  opts.MaxBodyBytes = MaxBodyBytes;
  auto srv = std::make_shared<httpserver::Server>(Handler, opts);
  if (corekit::Error err = srv->Listen(network, Addr)) return err;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Close may have come before srv_ was set and found nothing to stop. Without this check the
    // server would then run on.
    if (closed_) return httpserver::ErrServerClosed();
    srv_ = srv;
  }
  if (OnListenSucc) OnListenSucc(*srv);
  return srv->Serve();
}

void HttpServ::Close() {
  std::shared_ptr<httpserver::Server> srv;
  {
    std::lock_guard<std::mutex> lk(mu_);
    closed_ = true;
    srv = srv_;
  }
  // Called on a copy outside the lock, so mu_ is not held while the server shuts down.
  if (srv) srv->Close();
}

std::shared_ptr<HttpServ> NewHttpServ(std::string addr) {
  auto s = std::make_shared<HttpServ>();
  s->Addr = std::move(addr);
  return s;
}

}  // namespace httpmux
