/*
 * Sets up and tears down what a WebSocket plugin needs to serve: executor, rate records, route and
 * list of open connections. MountPath wraps the plugin's handler so that a new stream passes
 * through WsOpenStreams::Add first, and Shutdown empties that list through Take. Once Take has
 * run, the list refuses streams for good.
 */
#include "hux/plg/plgnet/ws_serve_core.h"

#include "hux/goutils/utils/logger.h"
#include "hux/plg/plgnet/owned_route.h"

namespace plgnet {

namespace {
constexpr int32_t kMaxWorkers = 32;
}  // namespace

void WsServeCore::Create() {
  std::lock_guard lock(mu_);
  // Shutdown stops the executor but leaves workers_ set, so a later Create starts nothing.
  if (workers_) return;
  workers_ = utils::NewMultiGroupTask();
  workers_->ConfigWorkType(2);
  workers_->ConfigMinWork(1).ConfigMaxWork(kMaxWorkers);
  workers_->Start();
  monitors_.Create();
}

void WsServeCore::Shutdown() {
  // The path goes first; Take then also turns away handshakes already past the router.
  path.Unmount();
  PrjHttpWs::GoAwayAll(open_->Take());
  Monitors().Remove();
  if (auto w = Workers()) w->Stop();
}

bool WsOpenStreams::Add(const std::shared_ptr<PrjHttpWs::WsStream>& s) {
  std::unique_lock lock(mu_);
  if (taken_) {
    // Released first so that GoAway does not run under the list's mutex.
    lock.unlock();
    s->GoAway(nullptr);
    return false;
  }
  // The first pruning comes at 16 entries; if 10 survive it, the next comes at 36.
  if (streams_.size() >= 2 * pruned_size_ + 16) {
    std::erase_if(streams_, [](const std::weak_ptr<PrjHttpWs::WsStream>& w) {
      auto p = w.lock();
      return !p || p->Closed();
    });
    pruned_size_ = streams_.size();
  }
  streams_.push_back(s);
  return true;
}

std::vector<std::shared_ptr<PrjHttpWs::WsStream>> WsOpenStreams::Take() {
  std::vector<std::shared_ptr<PrjHttpWs::WsStream>> open;
  std::lock_guard lock(mu_);
  for (const auto& w : streams_) {
    if (auto s = w.lock()) open.push_back(std::move(s));
  }
  streams_.clear();
  pruned_size_ = 0;
  taken_ = true;
  return open;
}

void WsServeCore::MountPath(const std::string& plugId, const std::string& url, const WsConnFunc& fn) {
  // Captures the list rather than this, so the route can outlive the core.
  auto tracked = [open = open_, fn](std::shared_ptr<PrjHttpWs::WsStream> s, httpserver::Request req) {
    if (open->Add(s)) fn(std::move(s), std::move(req));
  };
  if (!path.Config(url, tracked)) utils::AppLogger().WarnTypef(plugId, "%s", PathTakenText(url));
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
