#include "hux/plg/plgutils/plug_entry.h"

#include "hux/goutils/utils/capabilities.h"

namespace plgutils {

std::pair<std::any, corekit::Error> HandleObjectNotify(int64_t event, const std::any& data,
                                                       const std::function<corekit::Error(const wrapper::SuperValue&)>& configure,
                                                       const std::function<void()>& release) {
  if (event == utils::kNotifyConfigure) {
    const auto* conf = std::any_cast<wrapper::SuperValue>(&data);
    if (!conf) return {std::any(), corekit::NewError("非法的JSON配置")};
    return {std::any(), configure(*conf)};
  }
  if (event == utils::kNotifyRelease && release) release();
  return {};
}

}  // namespace plgutils
