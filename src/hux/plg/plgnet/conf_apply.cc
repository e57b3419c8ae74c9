#include "hux/plg/plgnet/conf_apply.h"

#include "corekit/text_convert.h"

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

}  // namespace plgnet
