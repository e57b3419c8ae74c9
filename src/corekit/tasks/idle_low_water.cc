/*
 * Keeps a running minimum without a lock; a compare-and-swap on the period's start picks the one
 * caller that ends it.
 */
#include "corekit/tasks/idle_low_water.h"

namespace tasks {

void IdleLowWater::Note(int32_t idle) {
  int32_t low = low_.load(std::memory_order_relaxed);
  // A failed exchange reloads low, so a smaller value noted meanwhile ends the loop.
  while (idle < low && !low_.compare_exchange_weak(low, idle, std::memory_order_relaxed)) {
  }
}

int32_t IdleLowWater::EndPeriod(int64_t nowNs, corekit::Duration period, int32_t idle) {
  if (period <= 0) return -1;
  int64_t start = start_.load();
  if (start == 0) {
    if (start_.compare_exchange_strong(start, nowNs)) low_.store(idle);
    return -1;
  }
  if (nowNs - start < period || !start_.compare_exchange_strong(start, nowNs)) return -1;
  // Counts the closing value too: with a low of 3 and idle 1, the result is 1.
  Note(idle);
  return low_.exchange(idle);
}

}  // namespace tasks
