#include "hux/goutils/gnss/raw_obs_pool.h"

namespace gnss {

std::unique_ptr<RtcmRawObsSat> RtcmRawObsSatPool::Get() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      std::unique_ptr<RtcmRawObsSat> r = std::move(idle_.back());
      idle_.pop_back();
      return r;
    }
  }
  return NewRtcmRawObsSat();
}

void RtcmRawObsSatPool::Put(std::unique_ptr<RtcmRawObsSat> rec) {
  if (!rec) return;
  rec->Reset();
  std::lock_guard lock(mu_);
  if (idle_.size() < maxIdle_) idle_.push_back(std::move(rec));
}

size_t RtcmRawObsSatPool::Idle() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

RtcmRawObsSatPool& DefaultRtcmRawObsSatPool() {
  // Enough for several hundred streams' epochs of all systems. Never
  // destroyed: sets held in other statics give their records back at exit.
  static auto* pool = new RtcmRawObsSatPool(16384);
  return *pool;
}

}  // namespace gnss
