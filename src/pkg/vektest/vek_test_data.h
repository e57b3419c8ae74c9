// vekTestData: the state of the current or last benchmark run: its name,
// arguments, test buffer, counters and times. One run at a time; the
// counters change only atomically, the texts and times under a short
// lock, so status requests may read the record while workers run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "corekit/strmap.h"
#include "corekit/time.h"

namespace vektest {

class vekTestData {
 public:
  std::atomic<int32_t> startedFlag{0};  // 1 while a run is active
  std::atomic<int32_t> N{0};            // units handled by all workers
  std::atomic<int32_t> workerN{0};      // workers still running
  // Written before the workers start, only read while they run.
  corekit::StrMap argsMap;
  std::string testBuf;
  std::atomic<int64_t> argsWorkerN{0};
  std::atomic<int32_t> argsRunN{0};

  // endT to the zero time, N to 0, testBuf emptied.
  void Reset();
  void SetCaption(const std::string& caption);
  void SetStartT(const corekit::Time& t);
  void SetEndT(const corekit::Time& t);

  // The run's name, times, counts and rate, one part per line.
  std::string NormalInfo() const;

  // Asks the workers to end; for good (the plugin is closing).
  void Stop();
  bool Stopped() const { return stopFlag.load(); }
  // Waits d or until Stop; false once stopped.
  bool Pause(corekit::Duration d);

 private:
  mutable std::mutex mu;
  std::condition_variable stopCv;  // with mu
  std::string caption;             // guarded by mu
  corekit::Time startT;            // guarded by mu
  corekit::Time endT;              // guarded by mu
  std::atomic<bool> stopFlag{false};
};

}  // namespace vektest
