#include "hux/plg/plgnet/ws_path.h"

#include "hux/MyProj/PrjHttpWs/ws_upgrade.h"
#include "hux/goutils/httpmux/serve_mux.h"

namespace plgnet {

void WsPath::Config(const std::string& path, const WsConnFunc& fn) {
  std::string old;
  {
    std::lock_guard lock(mu_);
    if (path == path_) return;
    old = path_;
    path_ = path;
  }
  if (!old.empty()) httpmux::UnHandle(old);
  if (path.empty()) return;
  httpmux::HandleFunc(path, [fn](httpserver::ResponseWriter& w, httpserver::Request& r) {
    // The toolkit's handshake asks for an Origin; these services take
    // every request, so one without a usable Origin goes with a stand-in.
    httpserver::Request shaped = r;
    if (!PrjHttpWs::UsableOrigin(r.Header.Get("Origin"))) shaped.Header.Set("Origin", "/");
    PrjHttpWs::ServeUpgrade(w, shaped,
                            [fn, req = r](std::shared_ptr<PrjHttpWs::WsStream> s, const corekit::Error& err) {
                              if (!err) fn(std::move(s), req);
                            });
  });
}

void WsPath::Unmount() const {
  if (std::string p = Get(); !p.empty()) httpmux::UnHandle(p);
}

std::string WsPath::Get() const {
  std::lock_guard lock(mu_);
  return path_;
}

}  // namespace plgnet
