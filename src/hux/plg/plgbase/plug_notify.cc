#include "hux/plg/plgbase/plug_notify.h"

#include "hux/goutils/utils/capabilities.h"

namespace plgbase {

std::pair<std::any, corekit::Error> HandleObjectNotify(int64_t event, const std::any& data, wrapper::IReloadConf& plug,
                                                       const std::function<void()>& release) {
  if (event == utils::kNotifyConfigure) {
    const auto* conf = std::any_cast<wrapper::SuperValue>(&data);
    if (!conf) return {std::any(), corekit::NewError("非法的JSON配置")};
    return {std::any(), plug.ReloadConf(*conf)};
  }
  if (event == utils::kNotifyRelease && release) release();
  return {};
}

}  // namespace plgbase
