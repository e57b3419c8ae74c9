/*
 * Runs a posted record's callback and then clears the record, and lets a poster wait for its task.
 * The waiter and the run share a waitrec, whose flag decides whether the function may still start.
 */
#include "hux/goutils/utils/multi_group_task_rec.h"

#include <chrono>

#include "hux/goutils/utils/panic_handler.h"

namespace utils {

std::atomic<int64_t>& DebugMode() {
  static std::atomic<int64_t> mode{0};
  return mode;
}

void MultiGroupTaskRec::CallBack() {
  if (Cb) CallWithPanicHandler([this] { Cb(*this); });
  Close();
}

void MultiGroupTaskRec::Close() {
  CallStack.clear();
  groupID.reset();
  Args.clear();
  Cb = nullptr;
  err = corekit::Error();
}

void onTaskFuncNoArgs(MultiGroupTaskRec& rec) {
  // The pointer form of any_cast yields null for another type, so a mismatched paramFunc is
  // skipped without an exception.
  if (const auto* fn = std::any_cast<TaskFunc>(&rec.paramFunc); fn && *fn) (*fn)();
}

void onTaskFuncArgs(MultiGroupTaskRec& rec) {
  if (const auto* fn = std::any_cast<TaskArgsFunc>(&rec.paramFunc); fn && *fn) (*fn)(rec.Args);
}

void waitrec::closeComplete() {
  std::lock_guard lock(mu_);
  closed_ = true;
  complete.notify_all();
}

bool waitrec::waitComplete(int64_t timeoutNanos) {
  std::unique_lock lock(mu_);
  if (timeoutNanos < 0) {
    complete.wait(lock, [&] { return closed_; });
    return true;
  }
  return complete.wait_for(lock, std::chrono::nanoseconds(timeoutNanos), [&] { return closed_; });
}

void WaitExecFunc(MultiGroupTaskRec& rec) {
  auto wr = std::any_cast<std::shared_ptr<waitrec>>(rec.arg);
  int32_t expected = waitrec::kWaiting;
  // Only a move from kWaiting to kStarted runs the function; after kGaveUp the exchange fails.
  if (!wr->doflag.compare_exchange_strong(expected, waitrec::kStarted)) return;
  struct Close {
    waitrec& w;
    // A destructor wakes the waiter even when the function throws.
    ~Close() { w.closeComplete(); }
  } close{*wr};
  onTaskFuncNoArgs(rec);
}

}  // namespace utils
