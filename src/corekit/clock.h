// The process's clocks. Every reading of "now" in the system goes through
// Now() (wall time) or SteadyNow() (intervals and timeouts), so tests can
// replace both for a scope with ScopedTestClock instead of sleeping.
// Thread-safe; the real path costs one atomic load over the system clock.
#pragma once

#include <chrono>
#include <cstdint>

#include "corekit/time.h"

namespace corekit {

using SteadyTime = std::chrono::steady_clock::time_point;

// The current wall time in the local zone.
Time Now();
// The current steady time; never goes back, also across test clocks.
SteadyTime SteadyNow();
// SteadyNow() as nanoseconds, to keep steady time points in atomics.
int64_t SteadyNanos();
// Now().Unix() at a fraction of the cost: for time stamps on hot paths.
int64_t NowUnix();

// While one exists, Now() and SteadyNow() stand still and move only by
// Set and Advance; the real clocks come back when the last one ends.
// Guards may nest: an inner one shares the outer one's clocks. Meant for
// tests; create and destroy on one thread, Set/Advance from any.
class ScopedTestClock {
 public:
  // Starts from the real current times.
  ScopedTestClock();
  // Starts the wall clock at wall (the steady clock from its current time).
  explicit ScopedTestClock(const Time& wall);
  ~ScopedTestClock();
  ScopedTestClock(const ScopedTestClock&) = delete;
  ScopedTestClock& operator=(const ScopedTestClock&) = delete;

  // Sets the wall clock only; the steady clock does not jump.
  void Set(const Time& wall);
  // Moves both clocks forward; REQUIRES: d >= 0 (a negative d moves
  // only the wall clock back).
  void Advance(Duration d);
};

}  // namespace corekit
