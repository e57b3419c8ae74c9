// WsPath: the path of the shared router at which a WebSocket plugin takes
// connections. A handshake is accepted with or without an Origin, except
// from a page of another site (an upgrade changes state) unless the
// plugin's "http-allow-cross-access" opens it; each open connection goes to the plugin's function on an I/O thread with
// a copy of its handshake request. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "hux/MyProj/PrjHttpWs/ws_stream.h"
#include "hux/plg/plgnet/cross_access.h"
#include "hux/plg/plgnet/owned_route.h"
#include "platform/httpserver/request.h"

namespace plgnet {

using WsConnFunc = std::function<void(std::shared_ptr<PrjHttpWs::WsStream> s, httpserver::Request req)>;

class WsPath {
 public:
  // An unchanged path that this plugin holds does nothing; else the old
  // one is removed (when this plugin held it) and a non-empty new one
  // mounted with fn. false when another plugin holds the new path: its
  // handler stays.
  bool Config(const std::string& path, const WsConnFunc& fn);
  // Removes the path from the router when this plugin holds it; it stays
  // recorded.
  void Unmount() { route_.Unmount(); }
  std::string Get() const;
  // The plugin's "http-allow-cross-access", read at each handshake.
  CrossAccess Cross;

 private:
  mutable std::mutex mu_;
  std::string path_;  // guarded by mu_
  OwnedRoute route_;
};

}  // namespace plgnet
