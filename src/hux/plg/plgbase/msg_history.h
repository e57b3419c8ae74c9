// PlgMsgHistory: a plugin's message history, made at its first
// configuration, and the host's log line beside each entry (the plugin
// id as log type). Before the history exists messages go only to the log.
// LogToHistory: the same pairing for plugins that log to the process
// logger. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "corekit/sys_logger.h"
#include "hux/goutils/utils/cycle_list.h"

namespace plgbase {

class PlgMsgHistory {
 public:
  // Makes the history (1024 entries) when missing; true when it did.
  bool Ensure();
  // Null before Ensure and after Drop.
  std::shared_ptr<utils::SyncCycleList> Get() const;
  void Drop();
  // "[time]text" into the history, and text to the host's log
  // (LogTypeText) at level.
  void Log(corekit::LogLevel level, const std::string& type, const std::string& text) const;

 private:
  mutable std::mutex mu_;
  std::shared_ptr<utils::SyncCycleList> list_;  // guarded by mu_
};

// "[time]text" into list, and text to the process logger (utils::AppLogger)
// with the type id, as a warning or as information.
void LogToHistory(utils::SyncCycleList& list, const std::string& id, bool warn, const std::string& text);

}  // namespace plgbase
