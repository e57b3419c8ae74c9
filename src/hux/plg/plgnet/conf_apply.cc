#include "hux/plg/plgnet/conf_apply.h"

#include "corekit/text_convert.h"
#include "hux/goutils/utils/capabilities.h"

namespace plgnet {

bool ApplyConfText(const wrapper::SuperValue& conf, std::string_view key, std::string& field) {
  std::string v = conf.StringByName(key, "");
  if (v.empty() || v == field) return false;
  field = std::move(v);
  return true;
}

bool ApplyConfBool(const wrapper::SuperValue& conf, std::string_view key, bool& field) {
  std::string v = conf.StringByName(key, "");
  if (v.empty()) return false;
  const bool b = corekit::TryStrToBool(v, field);
  const bool changed = b != field;
  field = b;
  return changed;
}

std::pair<std::any, corekit::Error> OnConfOrRelease(
    int64_t event, const std::any& data, const std::function<corekit::Error(const wrapper::SuperValue&)>& configure,
    const std::function<void()>& release) {
  if (event == utils::kNotifyConfigure) {
    const auto* conf = std::any_cast<wrapper::SuperValue>(&data);
    if (!conf) return {std::any(), corekit::NewError("非法的JSON配置")};
    return {std::any(), configure(*conf)};
  }
  if (event == utils::kNotifyRelease) release();
  return {};
}

}  // namespace plgnet
