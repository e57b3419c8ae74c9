// BasePubNode: binds its owner to a shared "subnode." object (see
// subnode_base.h) to publish through it, with the settings "topic" (the
// default publication topic) and "templ" (a JSON template). Its event
// callback hears the object's "evt-pub" and "evt" when the object offers
// Sub. Rebinds only when the configuration text changes. Session ids are
// "<prefix>-pub-<n>".
//
// Pub may be called from any thread; the rest by the owner, one call at a
// time.
#pragma once

#include <string>

#include "hux/plg/plgbase/subnode_base.h"

namespace plgbase {

class BasePubNode : public SubNodeBase {
 public:
  // prefix: the owner plugin's id.
  explicit BasePubNode(std::string prefix) : SubNodeBase(std::move(prefix), SubNodeRole::kPub) {}

  // No value unbinds; an unchanged text does nothing; else rebinds and
  // returns the binding's result.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf, const subpub::SubCallback& evt) {
    return ReloadValue(conf, evt);
  }
  // A changed URL-form text rebinds. Always succeeds.
  corekit::Error ReloadConnConfString(const std::string& text, const subpub::SubCallback& evt) {
    ReloadText(text, evt);
    return {};
  }
  // -1 while unbound; an empty topic is the configured "topic".
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args);
  // The parsed "templ", else an empty object (pooled when asked).
  wrapper::SuperValue CreateTemplateJSON(bool pooled) const;

 protected:
  corekit::Error BindSettings(const corekit::StrMap& settings, const subpub::SubCallback& evt) override;

 private:
  std::string pubTemplate;  // guarded by mu
  std::string pubTopic;     // guarded by mu
};

}  // namespace plgbase
