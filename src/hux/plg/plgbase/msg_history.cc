#include "hux/plg/plgbase/msg_history.h"

#include "hux/plg/plgbase/plg_log.h"

namespace plgbase {

void PlgMsgHistory::Ensure() {
  std::lock_guard lock(mu_);
  if (!list_) list_ = utils::NewSyncCycleList();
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

}  // namespace plgbase
