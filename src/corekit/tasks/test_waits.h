// Test helpers for threaded code: waiting for what other threads do, and a
// gate that holds threads until it opens. The limits are generous so that
// a loaded machine never fails a test; a wait ends as soon as its
// condition holds.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "corekit/time.h"

namespace tasks {

// How long a test waits for something that is bound to happen; the second
// form is for the waits of the code under test.
inline constexpr std::chrono::milliseconds kEventually = std::chrono::seconds(30);
inline constexpr corekit::Duration kEventuallyDuration = 30 * corekit::Second;

// Polls pred until it holds or the timeout passes; returns pred's last answer.
template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds timeout = kEventually) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Threads that Pass block until Open (or for at most a minute, so that a
// failing test cannot hang). The destructor opens the gate and waits until
// every thread that came to it has left, so a gate that dies before the
// executor holding those threads is still never touched after its end.
class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate() {
    std::unique_lock lock(mu_);
    open_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return inside_ == 0; });
  }

  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mu_);
    ++inside_;
    cv_.wait_for(lock, std::chrono::minutes(1), [&] { return open_; });
    --inside_;
    cv_.notify_all();  // under the lock: the destructor may be waiting for this
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;  // guarded by mu_
  int inside_ = 0;     // guarded by mu_: threads in Pass
};

// A call expected to block, run on a thread of its own. Blocked tells,
// without a fixed pause, that the call waits: its thread sleeps in the
// kernel and the call has not returned. The destructor joins the thread,
// so declare it after what the call uses.
class BlockingCall {
 public:
  explicit BlockingCall(std::function<void()> fn)
      : thread_([this, fn = std::move(fn)] {
          tid_ = ::gettid();
          fn();
          returned_ = true;
        }) {}
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;
  ~BlockingCall() { Join(); }

  // true once the call waits; false when it returned first (it did not
  // block) or did not come to wait within the limit.
  bool Blocked() const { return Eventually([&] { return returned_ || Sleeping(); }) && !returned_; }
  bool Returned() const { return returned_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  bool Sleeping() const {
    const pid_t tid = tid_.load();
    if (tid == 0) return false;
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the state follows the name, which may hold spaces.
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
  }

  std::atomic<pid_t> tid_{0};
  std::atomic<bool> returned_{false};
  std::thread thread_;  // last: starts once the fields above exist
};

}  // namespace tasks
