#include "hux/goutils/utils/log_batch_queue.h"

#include <chrono>

namespace utils {
namespace {

constexpr auto kRoomWait = std::chrono::milliseconds(100);

}  // namespace

bool LogBatchQueue::Push(const LogRecordPtr& rec, const std::atomic<bool>& closing) {
  std::unique_lock lock(mu_);
  while (queued_.size() >= max_ && !closing.load()) room_.wait_for(lock, kRoomWait);
  queued_.push_back(rec);
  if (scheduled_) return false;
  scheduled_ = true;
  return true;
}

void LogBatchQueue::Unschedule() {
  std::lock_guard lock(mu_);
  scheduled_ = false;
}

bool LogBatchQueue::Request() {
  std::lock_guard lock(mu_);
  requested_ = true;
  if (scheduled_) return false;
  scheduled_ = true;
  return true;
}

void LogBatchQueue::Drain(const std::function<void(const LogRecord& rec)>& write, const std::function<void()>& idle) {
  std::vector<LogRecordPtr> batch;
  for (;;) {
    {
      std::unique_lock lock(mu_);
      if (queued_.empty()) {
        if (!requested_) {
          scheduled_ = false;
          return;
        }
        requested_ = false;
        lock.unlock();
        if (idle) idle();
        continue;
      }
      batch.swap(queued_);
    }
    room_.notify_all();
    for (const auto& rec : batch) write(*rec);
    batch.clear();
  }
}

}  // namespace utils
