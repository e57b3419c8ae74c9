#include "vek-plugs/sp/sputils/sp_base_pub.h"

#include "corekit/values.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace sputils {

std::shared_ptr<SpBasePub> NewSpBasePub(std::string prefix, std::string owner) {
  return std::make_shared<SpBasePub>(std::move(prefix), std::move(owner));
}

corekit::Error SpBasePub::ReloadConfMap(const corekit::StrMap& conf, const subpub::SubCallback& evt) {
  std::lock_guard reload(reloadMu);
  if (conf.empty()) {
    Unbind();
    return {};
  }
  return Reload(conf, evt);
}

corekit::Error SpBasePub::Bind(const corekit::StrMap& conf, const subpub::SubCallback& evt) {
  {
    std::lock_guard lock(topicMu);
    pubTopic = conf.StringByName("topic", "");
    pubTopicPrefix = conf.StringByName("topicprefix", "");
    pubTopicSuffix = conf.StringByName("topicsuffix", "");
    pubTemplate = conf.StringByName("templ", "");
  }
  auto [b, err] = Create(conf);
  if (err) return err;
  if (auto* conv = dynamic_cast<ArgsConverter*>(b->obj.get())) b->pubArg = conv->ConvertArgs(0, conf);
  {
    std::lock_guard lock(topicMu);
    b->topic = pubTopic;
    b->prefix = pubTopicPrefix;
    b->suffix = pubTopicSuffix;
  }
  Publish(b);
  WatchFailures(*b, conf);
  if (EventsWanted(conf)) Subscribe(*b, {kTopicNotify, kTopicNotifyExt, kTopicExchange}, evt);
  corekit::Error start = b->ref->CheckStart();
  Step(start == corekit::ErrUnsupported ? ":2, checkstart unsupoort!" : ":2");
  return {};
}

int64_t SpBasePub::Pub(const std::string& topic, int64_t max, const corekit::Args& args) const {
  auto b = Bound();
  if (!b || !b->pub) return -1;
  const std::string& base = topic.empty() ? b->topic : topic;
  const bool wrapped = !b->prefix.empty() || !b->suffix.empty();
  const std::string sent = wrapped ? b->prefix + base + b->suffix : std::string();
  const std::string& t = wrapped ? sent : base;
  if (!b->pubArg.has_value()) return b->pub->Pub(t, max, args);
  corekit::Args withOption = args;
  withOption.push_back(b->pubArg);
  return b->pub->Pub(t, max, withOption);
}

bool SpBasePub::Valid() const {
  auto b = Bound();
  return b && b->pub;
}

bool SpBasePub::OnlyQueues() const {
  auto b = Bound();
  if (!b || !b->pub) return true;
  return b->queuingPub && b->queuingPub->PubOnlyQueues();
}

void SpBasePub::CheckPubFunc(const std::function<void()>& fn) const {
  if (Valid() && fn) fn();
}

void SpBasePub::CheckPubJSONFunc(const std::string& topic, int64_t max,
                                 const std::function<void(wrapper::SuperValue& v)>& fill) const {
  if (!Valid()) return;
  wrapper::SuperValue v = CreateTemplateJSON(false);
  if (fill) fill(v);
  Pub(topic, max, corekit::MakeArgs(v.AsJSONBytesEx(false, false)));
}

wrapper::SuperValue SpBasePub::CreateTemplateJSON(bool pooled) const {
  std::string templ;
  {
    std::lock_guard lock(topicMu);
    templ = pubTemplate;
  }
  if (!templ.empty()) {
    auto [v, err] = wrapper::NewSVFromBufCache(templ, pooled);
    if (!err && v) return v;
  }
  return wrapper::NewSVObjectCache(pooled);
}

std::string SpBasePub::GetDefaultTopic() const {
  std::lock_guard lock(topicMu);
  return pubTopicPrefix + pubTopic + pubTopicSuffix;
}

bool SpBasePub::HasTopic() const {
  std::lock_guard lock(topicMu);
  return !pubTopic.empty();
}

}  // namespace sputils
