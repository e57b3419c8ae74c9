// Handing one piece of data to a target plugin by the first way it offers,
// in the order an operation of the handles prescribes: its DispatchData,
// its SendKVs (the data as the only value), or the channel centre it
// exposes (channel_probe.h). Thread-safe; the call runs on the caller's
// thread.
#pragma once

#include <any>
#include <initializer_list>
#include <string>

#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/plg/plgbase/channel_probe.h"

namespace plgbase {

enum class Way { kNone, kDispatch, kKVs, kCentre };

struct DeliverPath {
  Way way = Way::kNone;
  CentrePtr centre;  // for kCentre
};

// The first way of the order that the target offers.
DeliverPath PickWay(const corekit::ObjectPtr& target, std::initializer_list<Way> order);

// Sends over the path; the target's error (a centre gives none).
corekit::Error SendVia(const DeliverPath& path, const corekit::ObjectPtr& target, const std::string& topic,
                       const std::any& sender, const std::any& data, const std::any& tag);

struct DeliverResult {
  bool offered = false;
  corekit::Error err;
};
DeliverResult Deliver(const corekit::ObjectPtr& target, std::initializer_list<Way> order, const std::string& topic,
                      const std::any& sender, const std::any& data, const std::any& tag);

}  // namespace plgbase
