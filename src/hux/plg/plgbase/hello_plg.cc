#include "hux/plg/plgbase/hello_plg.h"

#include "corekit/tasks/patrol_task.h"
#include "hux/plg/plgbase/plug_create.h"

namespace plgbase {

corekit::Error HelloPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  {
    std::lock_guard lock(mu_);
    if (!msglst) msglst = utils::NewSyncCycleList();
  }
  tasks::DefaultPatrolTask()->AddTask(PatrolKey(), 30 * corekit::Second,
                                      [](const std::any&, const corekit::Args&) {});
  return {};
}

corekit::Error HelloPlg::Close() {
  {
    std::lock_guard lock(mu_);
    msglst = nullptr;
  }
  PlgBase::Close();
  tasks::DefaultPatrolTask()->DelTask(PatrolKey());
  return {};
}

std::any HelloPlg::DoStatusRequestRequest(const corekit::Args&) { return std::string("hello world"); }

std::shared_ptr<utils::SyncCycleList> HelloPlg::MsgList() const {
  std::lock_guard lock(mu_);
  return msglst;
}

void HelloPlg::LogMessage(corekit::LogLevel level, const std::string& text) {
  if (auto list = MsgList()) list->LogMsg("%s", text);
  LogTypeText(level, GetPlugID(), text);
}

std::pair<std::any, corekit::Error> NewHelloPlg(const corekit::Args& args) {
  return CreatePlugWithID<HelloPlg>(args);
}

}  // namespace plgbase
