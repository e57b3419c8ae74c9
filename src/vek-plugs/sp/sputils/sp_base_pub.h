// SpBasePub: the handle by which a plugin or a stream object sends to a
// shared stream object. Binding creates (or shares) "sp."+conntype with the
// whole configuration, takes its publish option (ConvertArgs code 0),
// subscribes the event callback (when given and unless "evt" is a number
// other than 1) to "evt/notify", "evt/notifyext" and "evt/exchange", and
// starts the object. Every Pub goes to the object's Pub on "topicprefix" +
// (the given topic, else "topic") + "topicsuffix" with the publish option
// appended. "templ" is the JSON template of CheckPubJSONFunc. See
// sp_handle.h for rebinding and threads; Pub takes no lock at all.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hux/MyProj/wrapper/super_value.h"
#include "vek-plugs/sp/sputils/sp_handle.h"

namespace sputils {

class SpBasePub : public SpHandle {
 public:
  // prefix: the owner's plugin id or a word of its own.
  // owner: the plugin whose page shows the object's failures, when the
  // prefix is no plugin id.
  explicit SpBasePub(std::string prefix, std::string owner = "")
      : SpHandle(std::move(prefix), Role::kPub, std::move(owner)) {}
  ~SpBasePub() override = default;

  // An empty map unbinds; an unchanged text does nothing. A failed binding
  // leaves the handle unbound with the new topic values in force. evt
  // (the event callback) may be empty.
  corekit::Error ReloadConfMap(const corekit::StrMap& conf, const subpub::SubCallback& evt) override;

  // The object's count, -1 without a publish capability bound.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) const;
  // A publish capability is bound.
  bool Valid() const;
  // Whether Pub only queues now, so that it may be called on an I/O
  // thread: unbound (it returns at once), or bound to a publisher that says
  // so (subpub::IQueuingPub).
  bool OnlyQueues() const;
  void CheckPubFunc(const std::function<void()>& fn) const;
  // When Valid: the template, completed by fill, published as compact
  // JSON text (non-ASCII kept) on the topic.
  void CheckPubJSONFunc(const std::string& topic, int64_t max,
                        const std::function<void(wrapper::SuperValue& v)>& fill) const;
  // "templ" parsed anew, else an empty object; a pooled one is the
  // caller's to release.
  wrapper::SuperValue CreateTemplateJSON(bool pooled) const;
  // prefix + "topic" + suffix.
  std::string GetDefaultTopic() const;
  // A "topic" is set.
  bool HasTopic() const;
  std::string GetSubSessionID() const { return GetSessionID(); }

 protected:
  corekit::Error Bind(const corekit::StrMap& conf, const subpub::SubCallback& evt) override;

 private:
  mutable std::mutex topicMu;
  // The values of the last configuration, kept through an unbinding.
  std::string pubTemplate, pubTopic, pubTopicPrefix, pubTopicSuffix;  // guarded by topicMu
};

std::shared_ptr<SpBasePub> NewSpBasePub(std::string prefix, std::string owner = "");

}  // namespace sputils
