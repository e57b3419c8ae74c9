#include "hux/plg/plgnet/ws_serve_core.h"

#include "hux/goutils/utils/logger.h"
#include "hux/plg/plgnet/owned_route.h"

namespace plgnet {

namespace {
constexpr int32_t kMaxWorkers = 32;
}  // namespace

void WsServeCore::Create() {
  std::lock_guard lock(mu_);
  if (workers_) return;
  workers_ = utils::NewMultiGroupTask();
  workers_->ConfigWorkType(2);
  workers_->ConfigMinWork(1).ConfigMaxWork(kMaxWorkers);
  workers_->Start();
  monitors_.Create();
}

void WsServeCore::Shutdown() {
  Monitors().Remove();
  if (auto w = Workers()) w->Stop();
  path.Unmount();
}

void WsServeCore::MountPath(const std::string& plugId, const std::string& url, const WsConnFunc& fn) {
  if (!path.Config(url, fn)) utils::AppLogger().WarnTypef(plugId, "%s", PathTakenText(url));
}

utils::MultiGroupTaskPtr WsServeCore::Workers() const {
  std::lock_guard lock(mu_);
  return workers_;
}

WsMonitors WsServeCore::Monitors() const {
  std::lock_guard lock(mu_);
  return monitors_;
}

}  // namespace plgnet
