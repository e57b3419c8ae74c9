#include "hux/plg/plgnet/listen_state.h"

namespace plgnet {

bool ListenState::Failed(const std::string& reason) {
  std::lock_guard lock(mu_);
  if (reason == failure_) return false;
  failure_ = reason;
  return true;
}

void ListenState::Listening() {
  std::lock_guard lock(mu_);
  failure_.clear();
}

std::string ListenState::Failure() const {
  std::lock_guard lock(mu_);
  return failure_;
}

}  // namespace plgnet
