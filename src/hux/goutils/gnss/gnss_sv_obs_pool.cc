#include "hux/goutils/gnss/gnss_sv_obs_pool.h"

#include <cstring>
#include <type_traits>

namespace gnss {

namespace {

static_assert(std::is_trivially_copyable_v<GnssSVObs>);

// Zero bytes are the cleared value of every field but the channel; one
// pass over the record (`r = GnssSVObs{}` builds one on the stack and
// copies it).
void Clear(GnssSVObs& r) {
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.GloChannel = NoGloChannel;
}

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
