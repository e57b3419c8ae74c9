// Test helpers for threaded code: bounded polling and a gate that holds
// threads until it opens (each wait gives up after 10 s).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tasks {

// Polls pred for up to 5 s of real time.
template <class Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

class Gate {
 public:
  void Wait() {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return open_; });
  }
  void Open() {
    {
      std::lock_guard lk(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace tasks
