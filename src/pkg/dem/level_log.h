// LevelLog: the message history of the position plugins that load data
// files, with the level below which messages are neither kept nor logged.
// The level starts where the plugin's own rule puts it. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plg_log.h"

namespace dem {

class LevelLog {
 public:
  explicit LevelLog(int64_t startLevel) : level_(startLevel) {}
  // Makes the history (1024 entries) when missing; true when it did.
  bool Ensure() { return history_.Ensure(); }
  int64_t Level() const { return level_.load(); }
  void SetLevel(int64_t lvl) { level_.store(lvl); }
  // Null before the first Ensure.
  std::shared_ptr<utils::SyncCycleList> History() const { return history_.Get(); }

  template <class... T>
  void Info(const std::string& id, int64_t lvl, std::string_view format, T&&... args) const {
    if (lvl >= level_.load()) history_.Log(plgbase::kLogInfo, id, corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void Warn(const std::string& id, int64_t lvl, std::string_view format, T&&... args) const {
    if (lvl >= level_.load()) history_.Log(plgbase::kLogWarn, id, corekit::Sprintf(format, std::forward<T>(args)...));
  }

 private:
  std::atomic<int64_t> level_;
  plgbase::PlgMsgHistory history_;
};

// The time since start as the status texts write it ("1.5ms", "2m3s").
std::string TookSince(corekit::SteadyTime start);

}  // namespace dem
