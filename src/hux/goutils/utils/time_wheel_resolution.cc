/*
 * Holds one process-wide timer period, 2 ms at first, which a run of ten timed sleeps replaces
 * with their measured mean.
 */
#include "hux/goutils/utils/time_wheel_resolution.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace utils {
namespace {

constexpr corekit::Duration kProbePeriod = 2 * corekit::Millisecond;

std::atomic<corekit::Duration>& Resolution() {
  static std::atomic<corekit::Duration> resolution{kProbePeriod};
  return resolution;
}

}  // namespace

corekit::Duration TimerResolution() { return Resolution().load(); }

void MeasureTimerResolution() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto tick = start;
  for (int i = 0; i < 10; i++) {
    // Deadlines step on from the start time, not from the last wake-up, so one late wake does not
    // push the later deadlines back.
    tick += std::chrono::nanoseconds(kProbePeriod);
    std::this_thread::sleep_until(tick);
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  Resolution().store(elapsed / 10);
}

}  // namespace utils
