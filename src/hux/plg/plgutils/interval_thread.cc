#include "hux/plg/plgutils/interval_thread.h"

#include <algorithm>

namespace plgutils {

using Clock = std::chrono::steady_clock;

void IntervalThread::Start(std::function<void()> fire) {
  std::lock_guard start(startMu_);
  {
    std::lock_guard lock(mu_);
    if (closed_ || thread_.joinable()) return;
    fire_ = std::move(fire);
  }
  thread_ = std::thread([this] { loop(); });
}

void IntervalThread::ConfigInterval(double secs) {
  {
    std::lock_guard lock(mu_);
    if (secs > 0) {
      // At least 1 ms, so a tiny value cannot spin the thread.
      auto ms = std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(static_cast<int64_t>(secs * 1000)));
      if (firing_ && ms == interval_) return;
      interval_ = ms;
      firing_ = true;
    } else {
      if (!firing_) return;
      firing_ = false;
    }
    armGen_++;
  }
  cv_.notify_all();
}

std::chrono::milliseconds IntervalThread::Interval() const {
  std::lock_guard lock(mu_);
  return interval_;
}

void IntervalThread::FireAfter(std::chrono::milliseconds delay) {
  {
    std::lock_guard lock(mu_);
    once_ = Clock::now() + delay;
    onceGen_++;
  }
  cv_.notify_all();
}

void IntervalThread::Close() {
  std::lock_guard start(startMu_);
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void IntervalThread::loop() {
  std::unique_lock lock(mu_);
  uint64_t arm = armGen_, once = onceGen_;
  Clock::time_point next = Clock::now() + interval_;
  while (!closed_) {
    // A stopped timer still wakes now and then; only a flag change matters.
    Clock::time_point wake = firing_ ? next : Clock::now() + std::chrono::hours(1);
    if (once_) wake = std::min(wake, *once_);
    if (cv_.wait_until(lock, wake, [&] { return closed_ || armGen_ != arm || onceGen_ != once; })) {
      if (armGen_ != arm) next = Clock::now() + interval_;
      arm = armGen_;
      once = onceGen_;
      continue;
    }
    const Clock::time_point now = Clock::now();
    bool due = false;
    if (once_ && now >= *once_) {
      once_.reset();
      due = true;
    }
    if (firing_ && now >= next) {
      next = now + interval_;
      due = true;
    }
    if (!due) continue;
    lock.unlock();
    fire_();
    lock.lock();
  }
}

}  // namespace plgutils
