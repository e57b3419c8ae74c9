// Workers: a set of polling threads that call one work function over and
// over; the function says whether it found work. Idle threads slow down
// (1 ms pauses for ten idle cycles, then 100 ms) and surplus ones above
// the minimum leave; the owner asks for growth with CheckGrow.
//
// Thread-safe. Set OnWork before CheckStart. The threads run under the
// toolkit's catcher and keep the set alive while they run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/time.h"

namespace utils {

class Workers : public std::enable_shared_from_this<Workers> {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // A count below the minimum lowers the minimum to it.
  Workers& ConfigMax(int64_t count);
  // A count above the maximum raises the maximum to it.
  Workers& ConfigMin(int64_t count);

  // Raises the set to the minimum on a start-up thread of its own; a start
  // while another one runs is dropped.
  void CheckStart();
  // Adds one thread when below the maximum and no thread has been idle for
  // more than 5 s.
  void CheckGrow();
  // Every thread leaves at its next cycle; returns when they have (a call
  // from the work function itself does not wait for its own thread).
  void Close();

  // "worker:%d|%d|%d" (min, running, max)
  std::string StatusString() const;
  int64_t WorkMax() const { return worker_max.load(); }
  int32_t WorkNum() const { return worker_n.load(); }

  // true: it did work.
  std::function<bool()> OnWork;

 private:
  void innerConfig(std::function<void()> job);
  void startWorker();
  // The thread's loop; true when it left as surplus, counted out already.
  bool innerDoWork();
  // Waits d or until Close.
  void pause(corekit::Duration d);
  // Counts the thread out when that keeps the set at or above the minimum.
  bool tryLeave();
  void left(bool countedOut);

  std::atomic<int32_t> closeflag{0};
  std::atomic<int32_t> configflag{0};
  std::atomic<int32_t> worker_n{0};  // counted when a thread is started
  std::atomic<int64_t> worker_max{10};
  std::atomic<int64_t> worker_min{1};
  std::atomic<int64_t> lastIdleT{0};  // Unix nanoseconds of the last idle cycle; 0 before

  std::mutex mu_;
  std::condition_variable changed_;  // closeflag set, or a thread left
};

// min 1, max 10, nothing started.
std::shared_ptr<Workers> NewWorkers();

}  // namespace utils
