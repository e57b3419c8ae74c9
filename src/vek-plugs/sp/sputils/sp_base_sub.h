// SpBaseSub: the handle by which a plugin or a stream object receives from
// a shared stream object. Binding creates (or shares) "sp."+conntype with
// the whole configuration, starts it, and subscribes the callback under
// the handle's session id to the data topic ("topic", "DATA" when missing
// or empty) and, unless "evt" is a number other than 1, to "evt/notifyext",
// "evt/notify" and "evt/exchange". A creation failure is logged
// ("创建插件异常:%s", level 3), kept in the step text and returned; the
// same configuration is not tried again until its text changes. See
// sp_handle.h for rebinding and threads.
#pragma once

#include <memory>
#include <string>

#include "vek-plugs/sp/sputils/sp_handle.h"

namespace sputils {

class SpBaseSub : public SpHandle {
 public:
  // prefix: the owner's plugin id or a word of its own.
  // owner: the plugin whose page shows the object's failures, when the
  // prefix is no plugin id.
  explicit SpBaseSub(std::string prefix, std::string owner = "")
      : SpHandle(std::move(prefix), Role::kSub, std::move(owner)) {}
  ~SpBaseSub() override = default;

  // An unchanged text does nothing (cb is not replaced either); an empty
  // map on a bound handle unbinds and then fails to create "sp.".
  corekit::Error ReloadConfMap(const corekit::StrMap& conf, const subpub::SubCallback& cb) override;

  // The bound object's Pub, the topic as given; -1 when nothing that can
  // publish is bound.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) const;

  std::string GetSubSessionID() const { return GetSessionID(); }
  // The data topic of the last binding.
  std::string GetDefaultTopic() const;

 protected:
  corekit::Error Bind(const corekit::StrMap& conf, const subpub::SubCallback& cb) override;

 private:
  mutable std::mutex topicMu;
  std::string defaultTopic;  // guarded by topicMu
};

std::shared_ptr<SpBaseSub> NewSpBaseSub(std::string prefix, std::string owner = "");

}  // namespace sputils
