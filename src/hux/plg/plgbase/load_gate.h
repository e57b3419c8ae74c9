// LoadGate: the lock of one registry entry for the length of a load. It is
// recursive (a plugin's configuration may load its own id again on the
// same thread) and timed (a load waits at most a while for another). Built
// on a mutex and a condition variable, so the sanitizers see every wait.
// Usable with std::unique_lock. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plgbase {

class LoadGate {
 public:
  bool try_lock_until(std::chrono::steady_clock::time_point deadline);
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& d) {
    return try_lock_until(std::chrono::steady_clock::now() + d);
  }
  bool try_lock() { return try_lock_until(std::chrono::steady_clock::time_point::min()); }
  // REQUIRES: held by the calling thread.
  void unlock();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread::id owner_;  // guarded by mu_
  int depth_ = 0;          // guarded by mu_
};

}  // namespace plgbase
