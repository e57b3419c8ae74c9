/*
 * Stores the default topic and the template when a binding is made, then publishes through the
 * bound object. Pub and CreateTemplateJSON copy these under mu and go on with the copies, so the
 * lock is not held while publishing or parsing.
 */
#include "hux/plg/plgbase/base_pub_node.h"

namespace plgbase {

corekit::Error BasePubNode::BindSettings(const corekit::StrMap& settings, const subpub::SubCallback& evt) {
  {
    // Both values are replaced even when the Bind that follows fails.
    std::lock_guard lock(mu);
    pubTopic = settings.StringByName("topic", "");
    pubTemplate = settings.StringByName("templ", "");
  }
  return Bind(settings, evt, {"evt-pub", "evt"});
}

int64_t BasePubNode::Pub(const std::string& topic, int64_t max, const corekit::Args& args) {
  std::string t = topic;
  if (t.empty()) {
    std::lock_guard lock(mu);
    t = pubTopic;
  }
  SubNodeObject o = Bound();
  return o ? o.pub->Pub(t, max, args) : -1;
}

wrapper::SuperValue BasePubNode::CreateTemplateJSON(bool pooled) const {
  std::string templ;
  {
    std::lock_guard lock(mu);
    templ = pubTemplate;
  }
  if (!templ.empty()) {
    // A template that does not parse is dropped silently and the empty object below is returned.
    auto [v, err] = wrapper::NewSVFromBufCache(templ, pooled);
    if (!err && v) return v;
  }
  return wrapper::NewSVObjectCache(pooled);
}

}  // namespace plgbase
