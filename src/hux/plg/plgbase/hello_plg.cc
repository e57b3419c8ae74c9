#include "hux/plg/plgbase/hello_plg.h"

#include "corekit/tasks/patrol_task.h"
#include "hux/plg/plgbase/plug_create.h"

namespace plgbase {

corekit::Error HelloPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  msglst.Ensure();
  tasks::DefaultPatrolTask()->AddTask(PatrolKey(), 30 * corekit::Second,
                                      [](const std::any&, const corekit::Args&) {});
  return {};
}

corekit::Error HelloPlg::Close() {
  msglst.Drop();
  PlgBase::Close();
  tasks::DefaultPatrolTask()->DelTask(PatrolKey());
  return {};
}

std::any HelloPlg::DoStatusRequestRequest(const corekit::Args&) { return std::string("hello world"); }

std::pair<std::any, corekit::Error> NewHelloPlg(const corekit::Args& args) {
  return CreatePlugWithID<HelloPlg>(args);
}

}  // namespace plgbase
