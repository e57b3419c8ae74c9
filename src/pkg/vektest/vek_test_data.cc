/*
 * Keeps the record of a run consistent between the threads that work and those that ask for its
 * status. The mutex covers the name, the times and the stop signal, while the counters are atomics
 * and are read without it.
 */
#include "pkg/vektest/vek_test_data.h"

#include <chrono>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time_text.h"

namespace vektest {

void vekTestData::Reset() {
  {
    std::lock_guard lock(mu);
    endT = corekit::Time();
  }
  N = 0;
  testBuf.clear();
}

void vekTestData::SetCaption(const std::string& c) {
  std::lock_guard lock(mu);
  caption = c;
}

void vekTestData::SetStartT(const corekit::Time& t) {
  std::lock_guard lock(mu);
  startT = t;
}

void vekTestData::SetEndT(const corekit::Time& t) {
  std::lock_guard lock(mu);
  endT = t;
}

std::string vekTestData::NormalInfo() const {
  std::string name;
  corekit::Time start, end;
  {
    std::lock_guard lock(mu);
    name = caption;
    start = startT;
    // An active run has no end yet, so the current time stands in and the duration grows with each
    // request.
    end = startedFlag.load() == 1 ? corekit::Now() : endT;
  }
  const int64_t n = N.load();
  const int64_t ms = end.Sub(start) / corekit::Millisecond;
  std::string s = corekit::Sprintf("caption:%s\n", name);
  s += corekit::Sprintf("start:%s\n", corekit::DateTimeString(start));
  s += corekit::Sprintf("endT:%s\n", corekit::DateTimeString(end));
  s += corekit::Sprintf("n:%d/%d\n", n, int64_t{argsRunN.load()});
  s += corekit::Sprintf("worker:%d/%d\n", int64_t{workerN.load()}, argsWorkerN.load());
  // Avoids a division by zero in runs under a millisecond. 10000 units in 250 ms give 10000 * 1000
  // / 250 = 40000 per second, computed in 64 bits.
  if (ms > 0) {
    s += corekit::Sprintf("consume:%d(ms), %d / s", ms, n * 1000 / ms);
  } else {
    s += corekit::Sprintf("consume:%d(ms)", ms);
  }
  return s;
}

void vekTestData::Stop() {
  {
    std::lock_guard lock(mu);
    // Set under the mutex although atomic: otherwise Pause could test the flag, miss the
    // notification and sleep its full time. Nothing clears it again, not even Reset.
    stopFlag = true;
  }
  stopCv.notify_all();
}

bool vekTestData::Pause(corekit::Duration d) {
  std::unique_lock lock(mu);
  stopCv.wait_for(lock, std::chrono::nanoseconds(d), [this] { return stopFlag.load(); });
  return !stopFlag.load();
}

}  // namespace vektest
