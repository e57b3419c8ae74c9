// One task posted to the grouped task executor (multi_group_task.h), the
// callbacks of the convenience posts, and the toolkit's debug switch.
//
// The poster fills a record, the run of its key calls it once; nobody else
// touches it, so it has no lock.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/args.h"
#include "corekit/error.h"

namespace utils {

// The toolkit's debug switch (1 = on), set by the host. On, the executors
// record call stacks and thread ids.
std::atomic<int64_t>& DebugMode();
inline bool DebugModeOn() { return DebugMode().load(std::memory_order_relaxed) == 1; }

// The functions the convenience posts run.
using TaskFunc = std::function<void()>;
using TaskArgsFunc = std::function<void(const corekit::Args& args)>;

struct MultiGroupTaskRec {
  std::any groupID;    // filled in by the post
  corekit::Error err;  // none, or the stop error set just before the run
  std::any arg;        // the wait helpers keep their wait record here
  corekit::Args Args;
  std::any paramFunc;  // a TaskFunc or a TaskArgsFunc
  std::function<void(MultiGroupTaskRec& rec)> Cb;
  std::string CallStack;  // debug mode: "[time]stack" of the poster

  const std::any& GetGroupID() const { return groupID; }
  const corekit::Error& GetError() const { return err; }
  // Runs Cb with the record under the toolkit's catcher, then clears the
  // record.
  void CallBack();
  void Close();
};
using MultiGroupTaskRecPtr = std::shared_ptr<MultiGroupTaskRec>;

// Cb of PostTaskFunc: calls paramFunc when it is a non-empty TaskFunc.
void onTaskFuncNoArgs(MultiGroupTaskRec& rec);
// Cb of PostTaskFuncArgs: calls paramFunc (a TaskArgsFunc) with Args.
void onTaskFuncArgs(MultiGroupTaskRec& rec);

// The wait record of PostTaskFuncAndWait.
struct waitrec {
  static constexpr int32_t kWaiting = 0, kStarted = 1, kGaveUp = 2;
  std::atomic<int32_t> doflag{kWaiting};

  void closeComplete();
  // true once complete is closed; false after the timeout (< 0: no limit).
  bool waitComplete(int64_t timeoutNanos);

 private:
  std::mutex mu_;
  std::condition_variable complete;
  bool closed_ = false;  // guarded by mu_
};

// Cb of PostTaskFuncAndWait: runs paramFunc unless the waiter gave up.
void WaitExecFunc(MultiGroupTaskRec& rec);

}  // namespace utils
