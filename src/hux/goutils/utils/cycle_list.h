// SyncCycleList: a bounded history of entries (each the values of one Push)
// that drops the oldest when it holds more than max_size; with LogMsg the
// message history every plugin shows on its status page, newest first.
//
// Thread-safe: the lock is held only to link, unlink or copy; callbacks and
// visitors run without it. Set OnRemoveEvent before the history is shared.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/format.h"
#include "hux/goutils/utils/dlinklist.h"

namespace utils {

class SyncCycleList {
 public:
  using Visitor = std::function<bool(const corekit::Args& values)>;

  // 0 or negative keeps everything; trimming waits for the next Push.
  SyncCycleList& ConfigMaxSize(int32_t max);
  int32_t Count() const;

  void Push(corekit::Args values);
  // Pushes the one-text entry "[yyyy-mm-dd hh:mi:ss]" + the formatted message.
  template <class... T>
  void LogMsg(std::string_view format, T&&... args) {
    PushLine(corekit::Sprintf(format, std::forward<T>(args)...));
  }
  std::pair<bool, corekit::Args> PeekFirst() const;
  std::pair<bool, corekit::Args> RemoveFirst();
  // Visit a copy, oldest (Range) or newest (RangeDesc) first, until the
  // visitor returns false; the result counts the calls, the last included.
  int64_t Range(const Visitor& visit) const;
  int64_t RangeDesc(const Visitor& visit) const;
  // Removes every entry (each through OnRemoveEvent); returns how many.
  int64_t Clear();

  std::function<void(const corekit::Args& values)> OnRemoveEvent;

 private:
  void PushLine(const std::string& message);
  // Takes a removed node's values, pools the node, calls OnRemoveEvent.
  corekit::Args Retire(DLinkNodePtr node);
  std::vector<corekit::Args> Copy() const;

  mutable std::shared_mutex lock;
  DLinklist dlist;  // guarded by lock; values are corekit::Args
  std::atomic<int32_t> max_size{1024};
};

std::shared_ptr<SyncCycleList> NewSyncCycleList();

}  // namespace utils
