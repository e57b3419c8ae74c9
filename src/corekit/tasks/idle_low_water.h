// The fewest workers of a pool that stood idle at once during a period.
// That many were not needed through the whole period, whichever of them
// the queue woke for each task: a pool that wakes its waiters in turn
// keeps every worker busy now and then under a steady trickle, so no
// single worker's idle time ever tells that the pool is too big.
//
// Thread-safe; cheap enough to note at every task taken.
#pragma once

#include <atomic>
#include <cstdint>

#include "corekit/time.h"

namespace tasks {

// How long surplus workers must have stood unneeded before they leave.
inline constexpr corekit::Duration kDefaultWorkIdle = 10 * corekit::Second;

class IdleLowWater {
 public:
  // idle: the workers standing idle right now.
  void Note(int32_t idle);
  // Once period has passed since the last period ended (the first starts
  // at the first call): the fewest idle workers noted in it, and a new
  // period begins with idle; -1 before that, or when another caller
  // ended the period. A period of 0 or less never ends.
  int32_t EndPeriod(int64_t nowNs, corekit::Duration period, int32_t idle);

 private:
  std::atomic<int32_t> low_{INT32_MAX};
  std::atomic<int64_t> start_{0};  // steady ns of the period's start; 0 before the first call
};

}  // namespace tasks
