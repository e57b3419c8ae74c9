// WaitWithTimeout: a counter of outstanding work that a waiting thread
// polls every 100 ms until it reaches zero or a time-out passes.
// Thread-safe: Add and Done may come from any thread during WaitFor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "corekit/time.h"

namespace utils {

class WaitWithTimeout {
 public:
  void Add(int32_t n) { cnt.fetch_add(n); }
  void Done() { cnt.fetch_sub(1); }
  int32_t Count() const { return cnt.load(); }
  // true once the counter is at or below zero, false after the time-out;
  // always waits at least one 100 ms round.
  bool WaitFor(corekit::Duration timeout);

 private:
  std::atomic<int32_t> cnt{0};
};

inline std::shared_ptr<WaitWithTimeout> NewWaitWithTimeout() { return std::make_shared<WaitWithTimeout>(); }
inline std::shared_ptr<WaitWithTimeout> NewWaitWithTimeoutAdd1() {
  auto w = NewWaitWithTimeout();
  w->Add(1);
  return w;
}

}  // namespace utils
