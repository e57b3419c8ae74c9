#include "hux/plg/plgnet/ws_path.h"

#include "hux/MyProj/PrjHttpWs/ws_upgrade.h"

namespace plgnet {

bool WsPath::Config(const std::string& path, const WsConnFunc& fn) {
  {
    std::lock_guard lock(mu_);
    // The same path again is tried again when another plugin held it.
    if (path == path_ && (path.empty() || route_.Held())) return true;
    path_ = path;
  }
  return route_.Mount(path, Cross.Wrap(httpserver::HandlerOf([fn](httpserver::ResponseWriter& w, httpserver::Request& r) {
    // The toolkit's handshake asks for an Origin; these services take
    // every request, so one without a usable Origin goes with a stand-in.
    httpserver::Request shaped = r;
    if (!PrjHttpWs::UsableOrigin(r.Header.Get("Origin"))) shaped.Header.Set("Origin", "/");
    PrjHttpWs::ServeUpgrade(w, shaped,
                            [fn, req = r](std::shared_ptr<PrjHttpWs::WsStream> s, const corekit::Error& err) {
                              if (!err) fn(std::move(s), req);
                            });
  })));
}

std::string WsPath::Get() const {
  std::lock_guard lock(mu_);
  return path_;
}

}  // namespace plgnet
