#include "hux/plg/plgnet/conf_apply.h"

#include "corekit/text_convert.h"
#include "hux/plg/plgbase/plug_notify.h"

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
  struct Configure : wrapper::IReloadConf {
    explicit Configure(const std::function<corekit::Error(const wrapper::SuperValue&)>& f) : fn(f) {}
    corekit::Error ReloadConf(const wrapper::SuperValue& conf) override { return fn(conf); }
    const std::function<corekit::Error(const wrapper::SuperValue&)>& fn;
  } plug(configure);
  return plgbase::HandleObjectNotify(event, data, plug, release);
}

}  // namespace plgnet
