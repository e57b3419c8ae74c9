#include "hux/goutils/gnss/raw_obs_pool.h"

namespace gnss {

RtcmRawObsSatPool::RtcmRawObsSatPool(size_t maxIdle)
    : RecordPool(maxIdle, NewRtcmRawObsSat, [](RtcmRawObsSat& r) { r.Reset(); }) {}

RtcmRawObsSatPool& DefaultRtcmRawObsSatPool() {
  // Enough for several hundred streams' epochs of all systems. Never
  // destroyed: sets held in other statics give their records back at exit.
  static auto* pool = new RtcmRawObsSatPool(16384);
  return *pool;
}

}  // namespace gnss
