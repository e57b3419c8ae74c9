#include "hux/plg/plgbase/msg_history.h"

#include "hux/goutils/utils/logger.h"
#include "hux/plg/plgbase/plg_log.h"

namespace plgbase {

bool PlgMsgHistory::Ensure() {
  std::lock_guard lock(mu_);
  if (list_) return false;
  list_ = utils::NewSyncCycleList();
  return true;
}

std::shared_ptr<utils::SyncCycleList> PlgMsgHistory::Get() const {
  std::lock_guard lock(mu_);
  return list_;
}

void PlgMsgHistory::Drop() {
  std::lock_guard lock(mu_);
  list_ = nullptr;
}

void PlgMsgHistory::Log(corekit::LogLevel level, const std::string& type, const std::string& text) const {
  if (auto list = Get()) list->LogMsg("%s", text);
  LogTypeText(level, type, text);
}

void LogToHistory(utils::SyncCycleList& list, const std::string& id, bool warn, const std::string& text) {
  list.LogMsg("%s", text);
  if (warn) {
    utils::AppLogger().WarnTypef(id, "%s", text);
  } else {
    utils::AppLogger().InfoTypef(id, "%s", text);
  }
}

}  // namespace plgbase
