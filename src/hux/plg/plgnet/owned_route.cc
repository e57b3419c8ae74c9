#include "hux/plg/plgnet/owned_route.h"

#include "corekit/format.h"
#include "hux/goutils/httpmux/serve_mux.h"

namespace plgnet {

bool OwnedRoute::Mount(const std::string& path, std::shared_ptr<httpserver::Handler> h) {
  std::lock_guard lock(mu_);
  if (held_) httpmux::UnHandle(path_);
  path_ = path;
  held_ = !path.empty() && httpmux::Handle(path, std::move(h));
  return path.empty() || held_;
}

void OwnedRoute::Unmount() {
  std::lock_guard lock(mu_);
  if (held_) httpmux::UnHandle(path_);
  held_ = false;
}

bool OwnedRoute::Held() const {
  std::lock_guard lock(mu_);
  return held_;
}

std::string PathTakenText(const std::string& path) {
  return corekit::Sprintf("路径[%s]已被其他插件占用, 本插件不在此路径服务", path);
}

}  // namespace plgnet
