// The process-wide pool of raw satellite records, so that epochs reuse
// records instead of allocating them. Thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "hux/goutils/gnss/raw_obs_sat.h"

namespace gnss {

class RtcmRawObsSatPool {
 public:
  // Keeps at most maxIdle records; the rest are freed when returned.
  explicit RtcmRawObsSatPool(size_t maxIdle) : maxIdle_(maxIdle) {}

  // A cleared record (its MsmType and LLI may hold old values), new when
  // none is idle.
  std::unique_ptr<RtcmRawObsSat> Get();
  // Clears the record and keeps it for reuse.
  void Put(std::unique_ptr<RtcmRawObsSat> rec);
  size_t Idle() const;

 private:
  const size_t maxIdle_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<RtcmRawObsSat>> idle_;  // guarded by mu_
};

// The pool every observation set takes its records from.
RtcmRawObsSatPool& DefaultRtcmRawObsSatPool();

}  // namespace gnss
