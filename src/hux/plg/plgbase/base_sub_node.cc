/*
 * Settles the data topic before binding, so Bind gets three non-empty names even without a "topic"
 * setting.
 */
#include "hux/plg/plgbase/base_sub_node.h"

namespace plgbase {

corekit::Error BaseSubNode::BindSettings(const corekit::StrMap& settings, const subpub::SubCallback& cb) {
  std::string topic = settings.StringByName("topic", "");
  if (topic.empty()) topic = "sub";
  return Bind(settings, cb, {"evt-sub", "evt", topic});
}

}  // namespace plgbase
