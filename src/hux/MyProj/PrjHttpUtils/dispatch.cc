#include "hux/MyProj/PrjHttpUtils/dispatch.h"

#include <vector>

namespace PrjHttpUtils {

void Dispatch::AddListener(const std::string& id, Listener fn) {
  auto l = std::make_shared<const Listener>(std::move(fn));
  std::lock_guard<std::mutex> lk(mu_);
  listeners_[id] = std::move(l);
}

void Dispatch::RemoveListener(const std::string& id) {
  std::lock_guard<std::mutex> lk(mu_);
  listeners_.erase(id);
}

bool Dispatch::Empty() const {
  std::lock_guard<std::mutex> lk(mu_);
  return listeners_.empty();
}

int64_t Dispatch::DoDispatch(const std::any& sender, const corekit::Args& values) const {
  std::vector<std::shared_ptr<const Listener>> snapshot;
  {
    std::lock_guard<std::mutex> lk(mu_);
    snapshot.reserve(listeners_.size());
    for (const auto& [id, l] : listeners_) snapshot.push_back(l);
  }
  for (const auto& l : snapshot) {
    if (*l) (*l)(sender, values);
  }
  return static_cast<int64_t>(snapshot.size());
}

}  // namespace PrjHttpUtils
