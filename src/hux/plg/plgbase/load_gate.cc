#include "hux/plg/plgbase/load_gate.h"

namespace plgbase {

bool LoadGate::try_lock_until(std::chrono::steady_clock::time_point deadline) {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock lock(mu_);
  if (depth_ > 0 && owner_ == me) {
    depth_++;
    return true;
  }
  if (!cv_.wait_until(lock, deadline, [this] { return depth_ == 0; })) return false;
  owner_ = me;
  depth_ = 1;
  return true;
}

void LoadGate::unlock() {
  std::lock_guard lock(mu_);
  if (--depth_ > 0) return;
  owner_ = std::thread::id();
  cv_.notify_one();
}

}  // namespace plgbase
