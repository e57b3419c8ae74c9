// The process-wide pool of raw satellite records, so that epochs reuse
// records instead of allocating them. Thread-safe.
#pragma once

#include <cstddef>

#include "hux/goutils/gnss/raw_obs_sat.h"
#include "hux/goutils/gnss/record_pool.h"

namespace gnss {

// Get gives a cleared record (its MsmType and LLI may hold old values),
// new from NewRtcmRawObsSat when none is idle; Put resets the record.
class RtcmRawObsSatPool : public RecordPool<RtcmRawObsSat> {
 public:
  explicit RtcmRawObsSatPool(size_t maxIdle);
};

// The pool every observation set takes its records from.
RtcmRawObsSatPool& DefaultRtcmRawObsSatPool();

}  // namespace gnss
