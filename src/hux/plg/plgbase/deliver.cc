#include "hux/plg/plgbase/deliver.h"

#include "hux/plg/plgbase/interfaces.h"

namespace plgbase {

DeliverPath PickWay(const corekit::ObjectPtr& target, std::initializer_list<Way> order) {
  if (!target) return {};
  for (Way w : order) {
    switch (w) {
      case Way::kDispatch:
        if (dynamic_cast<IDispatchData*>(target.get())) return {w, nullptr};
        break;
      case Way::kKVs:
        if (dynamic_cast<ISendKVs*>(target.get())) return {w, nullptr};
        break;
      case Way::kCentre:
        if (CentrePtr c = CentreOf(target)) return {w, c};
        break;
      case Way::kNone:
        break;
    }
  }
  return {};
}

corekit::Error SendVia(const DeliverPath& path, const corekit::ObjectPtr& target, const std::string& topic,
                       const std::any& sender, const std::any& data, const std::any& tag) {
  switch (path.way) {
    case Way::kDispatch:
      return dynamic_cast<IDispatchData*>(target.get())->DispatchData(topic, sender, data, tag);
    case Way::kKVs:
      return dynamic_cast<ISendKVs*>(target.get())->SendKVs(topic, corekit::Args{data});
    case Way::kCentre:
      CentreDispatch(path.centre, topic, sender, data, tag);
      return {};
    case Way::kNone:
      break;
  }
  return {};
}

DeliverResult Deliver(const corekit::ObjectPtr& target, std::initializer_list<Way> order, const std::string& topic,
                      const std::any& sender, const std::any& data, const std::any& tag) {
  DeliverPath path = PickWay(target, order);
  if (path.way == Way::kNone) return {};
  return {true, SendVia(path, target, topic, sender, data, tag)};
}

}  // namespace plgbase
