#include "hux/plg/plgbase/interfaces.h"

#include "corekit/format.h"

namespace plgbase {

std::string PlugText(const corekit::ObjectPtr& obj) {
  if (const auto* p = dynamic_cast<const IPlugin_GetPlugID*>(obj.get())) return p->GetPlugID();
  return corekit::FormatValue(obj ? std::any(obj) : std::any());
}

corekit::Error TryDispatchData(const corekit::ObjectPtr& target, const std::string& topic, const std::any& sender,
                               const std::any& data, const std::any& tag) {
  if (auto* d = dynamic_cast<IDispatchData*>(target.get())) return d->DispatchData(topic, sender, data, tag);
  if (auto* s = dynamic_cast<ISendKVs*>(target.get())) return s->SendKVs(topic, corekit::Args{data});
  return corekit::Errorf("%v不支持分发接口", PlugText(target));
}

}  // namespace plgbase
