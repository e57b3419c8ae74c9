#include "hux/plg/plgutils/app_ctrl.h"

#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/multi_group_task_rec.h"
#include "hux/plg/plgbase/plug_notify.h"

namespace plgutils {

corekit::Error PlgAppCtrl::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  if (conf.Exists("debug-mode")) {
    const int64_t mode = conf.AsInt64("debug-mode", 0);
    utils::DebugMode().store(mode);
    utils::AppLogger().InfoTypef(GetPlugID(), "debug-mode:%d", mode);
  }
  LoadWorkersConf(conf.ValueByName("workers"));
  return {};
}

void PlgAppCtrl::LoadWorkersConf(const wrapper::SuperValue& workers) {
  if (!workers) return;
  using Setter = utils::MultiGroupTask& (utils::MultiGroupTask::*)(int32_t);
  const std::pair<const char*, Setter> limits[] = {{"work-max-n", &utils::MultiGroupTask::ConfigMaxWork},
                                                   {"work-min-n", &utils::MultiGroupTask::ConfigMinWork}};
  for (const auto& [key, set] : limits) {
    if (!workers.Exists(key)) continue;
    const int64_t n = workers.AsInt64(key, 0);
    (*utils::DefaultWorkers().*set)(static_cast<int32_t>(n));
    utils::AppLogger().InfoTypef(GetPlugID(), "%s:%d", std::string(key), n);
  }
}

std::pair<std::any, corekit::Error> PlgAppCtrl::OnObjectNotify(const std::any&, int64_t event, const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, {});
}

}  // namespace plgutils
