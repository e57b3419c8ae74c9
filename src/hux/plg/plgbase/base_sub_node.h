// BaseSubNode: binds its owner to a shared "subnode." object (see
// subnode_base.h) and subscribes a callback to the object's "evt-sub",
// "evt" and data topic (the setting "topic", "sub" when missing or empty).
// Rebinds only when the configuration text changes. Session ids are
// "<prefix>-sub-<n>".
//
// Called by the owner, one call at a time; the status texts from any
// thread.
#pragma once

#include <string>

#include "hux/plg/plgbase/subnode_base.h"

namespace plgbase {

class BaseSubNode : public SubNodeBase {
 public:
  // prefix: the owner plugin's id.
  explicit BaseSubNode(std::string prefix) : SubNodeBase(std::move(prefix), SubNodeRole::kSub) {}

  // No value unbinds; an unchanged text does nothing; else rebinds and
  // returns the binding's result.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf, const subpub::SubCallback& cb) {
    return ReloadValue(conf, cb);
  }
  // The same for a URL-form text.
  corekit::Error ReloadConnConfString(const std::string& text, const subpub::SubCallback& cb) {
    return ReloadText(text, cb);
  }

 protected:
  corekit::Error BindSettings(const corekit::StrMap& settings, const subpub::SubCallback& cb) override;
};

}  // namespace plgbase
