// The process-wide pool of epoch satellite records. Thread-safe.
#pragma once

#include <cstddef>
#include <memory>

#include "hux/goutils/gnss/gnss_sv_obs.h"
#include "hux/goutils/gnss/record_pool.h"

namespace gnss {

// Hands out records without satellite or slots; returned ones are cleared.
class GnssSVObsPool : public RecordPool<GnssSVObs> {
 public:
  explicit GnssSVObsPool(size_t maxIdle);
};

GnssSVObsPool& DefaultGnssSVObsPool();

// Clears rec and gives it back to the default pool.
void FreeGnssSVObs(std::unique_ptr<GnssSVObs> rec);

}  // namespace gnss
