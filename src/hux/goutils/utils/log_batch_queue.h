// LogBatchQueue: the records a log writer has taken and not yet written,
// drained in batches by one task at a time. Its bound holds the logger's
// writer thread (Push waits) rather than losing lines, so that the
// logger's own bound and overflow notice apply. Thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "hux/goutils/utils/log_record.h"

namespace utils {

class LogBatchQueue {
 public:
  explicit LogBatchQueue(size_t max) : max_(max) {}

  // Queues the record, waiting while the queue is full unless closing is
  // set. true when no drain is under way: the caller posts one.
  bool Push(const LogRecordPtr& rec, const std::atomic<bool>& closing);
  // The posted drain was refused; the records stay for a later Drain.
  void Unschedule();
  // Asks for the idle step of Drain; true when no drain is under way: the
  // caller posts one.
  bool Request();
  // Hands every queued record to write, batch by batch, until none is left;
  // when a Request came in, calls idle once the queue is empty (still as
  // the one drain), then looks again.
  void Drain(const std::function<void(const LogRecord& rec)>& write, const std::function<void()>& idle = {});

 private:
  const size_t max_;
  std::mutex mu_;
  std::condition_variable room_;
  std::vector<LogRecordPtr> queued_;  // guarded by mu_
  bool scheduled_ = false;            // guarded by mu_: a drain is posted or running
  bool requested_ = false;            // guarded by mu_
};

}  // namespace utils
