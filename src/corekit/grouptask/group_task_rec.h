// One task posted to a keyed task group. The poster fills it, the group's
// run calls it once; nobody else touches it, so it has no lock.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "corekit/args.h"
#include "corekit/error.h"

namespace grouptask {

struct groupTaskRec {
  std::any groupID;     // filled in by the post
  corekit::Error err;   // none, or the stop error set by a run
  corekit::Args Args;   // for the callback's use
  std::any paramFunc;   // for the callback's use; PostTaskFunc's function
  std::function<void(groupTaskRec& rec)> Cb;
  std::string CallStack;  // where the task was posted, when the poster says

  const std::any& GetGroupID() const { return groupID; }
  const corekit::Error& GetError() const { return err; }
  // Calls Cb with the record, then clears every field: the record must not
  // be used again.
  void CallBack();
  void Close();

  // Taken by a run, or withdrawn by a poster whose hand-over failed:
  // exactly one of the two wins.
  bool take() { return claim(kTaken); }
  bool withdraw() { return claim(kWithdrawn); }

 private:
  static constexpr int32_t kQueued = 0, kTaken = 1, kWithdrawn = 2;
  bool claim(int32_t to) {
    int32_t queued = kQueued;
    return state_.compare_exchange_strong(queued, to);
  }
  std::atomic<int32_t> state_{kQueued};
};

// The callback of PostTaskFunc's records: calls paramFunc when it is a
// std::function<void()>.
void onTaskFuncNoArgs(groupTaskRec& rec);

}  // namespace grouptask
