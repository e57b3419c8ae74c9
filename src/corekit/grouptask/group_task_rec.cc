#include "corekit/grouptask/group_task_rec.h"

namespace grouptask {

void groupTaskRec::CallBack() {
  struct Clear {
    groupTaskRec& rec;
    ~Clear() { rec.Close(); }
  } clear{*this};
  if (Cb) Cb(*this);
}

void groupTaskRec::Close() {
  groupID.reset();
  err = {};
  Args.clear();
  paramFunc.reset();
  Cb = nullptr;
  CallStack.clear();
}

void onTaskFuncNoArgs(groupTaskRec& rec) {
  if (const auto* fn = std::any_cast<std::function<void()>>(&rec.paramFunc); fn && *fn) (*fn)();
}

}  // namespace grouptask
