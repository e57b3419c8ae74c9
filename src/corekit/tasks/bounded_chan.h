// A bounded first-in first-out queue between threads: a mutex and two
// condition variables, with pushes and pops that wait for room or for a
// value up to a timeout. Close wakes every waiter: pushes fail from then
// on, pops still hand out what is queued and then report the close.
//
// Waits use the real steady clock (condition variables cannot wait on a
// test clock). Thread-safe.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "corekit/time.h"

namespace tasks {

enum class PopStatus { kOk, kTimeout, kClosed };

template <class T>
class BoundedChan {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BoundedChan(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}
  BoundedChan(const BoundedChan&) = delete;
  BoundedChan& operator=(const BoundedChan&) = delete;

  // false when the queue stayed full for timeout, or is closed.
  bool Push(T v, corekit::Duration timeout) {
    return PushUntil(std::move(v), Deadline(timeout));
  }
  // Waits for room as long as needed; false only when closed.
  bool PushWait(T v) { return PushUntil(std::move(v), Clock::time_point::max()); }
  bool TryPush(T v) { return PushUntil(std::move(v), Clock::time_point::min()); }

  PopStatus Pop(T& out, corekit::Duration timeout) {
    return PopUntil(out, Deadline(timeout));
  }
  // Waits for a value as long as needed; kClosed once closed and drained.
  PopStatus PopWait(T& out) { return PopUntil(out, Clock::time_point::max()); }

  PopStatus PopUntil(T& out, Clock::time_point deadline) {
    std::unique_lock lk(mu_);
    while (items_.empty()) {
      if (closed_) return PopStatus::kClosed;
      if (!Wait(lk, not_empty_, pop_waiters_, deadline)) return PopStatus::kTimeout;
    }
    out = std::move(items_.front());
    items_.pop_front();
    const bool wake = push_waiters_ > 0;
    lk.unlock();
    // After the unlock: the woken side need not wait for the lock.
    if (wake) not_full_.notify_one();
    return PopStatus::kOk;
  }

  void Close() {
    std::lock_guard lk(mu_);
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  bool Closed() const {
    std::lock_guard lk(mu_);
    return closed_;
  }
  size_t Size() const {
    std::lock_guard lk(mu_);
    return items_.size();
  }
  size_t Capacity() const { return capacity_; }

 private:
  static Clock::time_point Deadline(corekit::Duration timeout) {
    return Clock::now() + std::chrono::nanoseconds(std::max<corekit::Duration>(timeout, 0));
  }

  bool PushUntil(T&& v, Clock::time_point deadline) {
    std::unique_lock lk(mu_);
    while (!closed_ && items_.size() >= capacity_) {
      if (!Wait(lk, not_full_, push_waiters_, deadline)) break;
    }
    if (closed_ || items_.size() >= capacity_) return false;
    items_.push_back(std::move(v));
    const bool wake = pop_waiters_ > 0;
    lk.unlock();
    if (wake) not_empty_.notify_one();
    return true;
  }

  // One wait on cv until deadline; false once the deadline has passed.
  // waiters counts the threads inside the wait so that the other side
  // notifies only when someone listens.
  static bool Wait(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, int& waiters,
                   Clock::time_point deadline) {
    if (deadline == Clock::time_point::min() || Clock::now() >= deadline) return false;
    ++waiters;
    if (deadline == Clock::time_point::max()) {
      cv.wait(lk);
    } else {
      cv.wait_until(lk, deadline);
    }
    --waiters;
    return true;
  }

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> items_;   // guarded by mu_
  bool closed_ = false;   // guarded by mu_
  int pop_waiters_ = 0;   // guarded by mu_
  int push_waiters_ = 0;  // guarded by mu_
};

}  // namespace tasks
