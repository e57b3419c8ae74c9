#include "corekit/clock.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace corekit {

namespace {

using std::chrono::steady_clock;

struct TestClock {
  std::atomic<bool> active{false};
  // Added to the real steady clock so that it never goes back behind the
  // readings a test clock handed out.
  std::atomic<Duration> steady_offset{0};
  std::mutex mu;
  int depth = 0;      // guarded by mu
  Time wall;          // guarded by mu
  SteadyTime steady;  // guarded by mu
};

// Never destroyed: threads that outlive a test may still read the clocks.
TestClock& Clock() {
  static TestClock* clock = new TestClock;
  return *clock;
}

SteadyTime RealSteady(const TestClock& c) {
  return steady_clock::now() +
         std::chrono::nanoseconds(c.steady_offset.load(std::memory_order_relaxed));
}

Time RealWall() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Time::FromUnix(ts.tv_sec, ts.tv_nsec);
}

void Begin(const Time* wall) {
  TestClock& c = Clock();
  std::lock_guard lock(c.mu);
  if (c.depth++ == 0) {
    c.wall = RealWall();
    c.steady = RealSteady(c);
    c.active.store(true, std::memory_order_release);
  }
  if (wall) c.wall = *wall;
}

}  // namespace

Time Now() {
  TestClock& c = Clock();
  if (!c.active.load(std::memory_order_acquire)) return RealWall();
  std::lock_guard lock(c.mu);
  return c.depth > 0 ? c.wall.Local() : RealWall();
}

int64_t NowUnix() {
  TestClock& c = Clock();
  if (!c.active.load(std::memory_order_acquire)) return ::time(nullptr);
  return Now().Unix();
}

SteadyTime SteadyNow() {
  TestClock& c = Clock();
  if (!c.active.load(std::memory_order_acquire)) return RealSteady(c);
  std::lock_guard lock(c.mu);
  return c.depth > 0 ? c.steady : RealSteady(c);
}

int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyNow().time_since_epoch()).count();
}

ScopedTestClock::ScopedTestClock() { Begin(nullptr); }

ScopedTestClock::ScopedTestClock(const Time& wall) { Begin(&wall); }

ScopedTestClock::~ScopedTestClock() {
  TestClock& c = Clock();
  std::lock_guard lock(c.mu);
  if (--c.depth > 0) return;
  const auto behind = c.steady - RealSteady(c);
  if (behind.count() > 0) {
    c.steady_offset.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(behind).count(),
                              std::memory_order_relaxed);
  }
  c.active.store(false, std::memory_order_release);
}

void ScopedTestClock::Set(const Time& wall) {
  TestClock& c = Clock();
  std::lock_guard lock(c.mu);
  c.wall = wall;
}

void ScopedTestClock::Advance(Duration d) {
  TestClock& c = Clock();
  std::lock_guard lock(c.mu);
  c.wall = c.wall.Add(d);
  if (d > 0) c.steady += std::chrono::nanoseconds(d);
}

}  // namespace corekit
