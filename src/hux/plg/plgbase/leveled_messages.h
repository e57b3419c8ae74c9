// LeveledMessages: the message level ("msgshowlvl") and message history of
// the plugins that keep their messages by level, and the status pages
// those plugins share. Thread-safe.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/format.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plg_log.h"

namespace plgbase {

class LeveledMessages {
 public:
  // Makes the history when missing, the level back to 2 when it did.
  void Ensure();
  // The level "msgshowlvl" of conf when given.
  void TakeLevel(const wrapper::SuperValue& conf);

  // Kept and logged under the plugin id only when lvl is at least the
  // show level.
  template <class... T>
  void Info(const std::string& id, int8_t lvl, std::string_view format, T&&... args) const {
    if (lvl >= level_.load()) history_.Log(kLogInfo, id, corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void Warn(const std::string& id, int8_t lvl, std::string_view format, T&&... args) const {
    if (lvl >= level_.load()) history_.Log(kLogWarn, id, corekit::Sprintf(format, std::forward<T>(args)...));
  }

  int8_t Level() const { return level_.load(); }
  std::shared_ptr<utils::SyncCycleList> History() const { return history_.Get(); }

  // The pages by "type": 1 an empty array; 97 sets the level from "lvl"
  // (-1 keeps it) and answers {"code":0,"lvl":n}; 98 the history; 99 the
  // object status() fills, "now" added last; anything else index().
  std::any StatusPage(const corekit::Args& args, const std::function<void(wrapper::SuperValue&)>& status,
                      const std::function<std::any()>& index);

 private:
  std::atomic<int8_t> level_{2};
  PlgMsgHistory history_;
};

}  // namespace plgbase
