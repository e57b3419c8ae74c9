#include "hux/goutils/gnss/gnss_sv_obs_pool.h"

namespace gnss {

namespace {

void Clear(GnssSVObs& r) { r.Clear(); }

}  // namespace

GnssSVObsPool::GnssSVObsPool(size_t maxIdle)
    : RecordPool(maxIdle, [] { return std::make_unique<GnssSVObs>(); }, Clear) {}

GnssSVObsPool& DefaultGnssSVObsPool() {
  // Room for the epochs of several hundred streams. Never destroyed: lists
  // held in other statics give their records back at exit.
  static auto* pool = new GnssSVObsPool(16384);
  return *pool;
}

void FreeGnssSVObs(std::unique_ptr<GnssSVObs> rec) { DefaultGnssSVObsPool().Put(std::move(rec)); }

}  // namespace gnss
