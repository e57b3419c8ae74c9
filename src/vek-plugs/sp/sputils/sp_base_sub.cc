#include "vek-plugs/sp/sputils/sp_base_sub.h"

#include "corekit/format.h"
#include "corekit/sys_logger.h"
#include "corekit/values.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace sputils {

std::shared_ptr<SpBaseSub> NewSpBaseSub(std::string prefix, std::string owner) {
  return std::make_shared<SpBaseSub>(std::move(prefix), std::move(owner));
}

corekit::Error SpBaseSub::ReloadConfMap(const corekit::StrMap& conf, const subpub::SubCallback& cb) {
  std::lock_guard reload(reloadMu);
  return Reload(conf, cb);
}

int64_t SpBaseSub::Pub(const std::string& topic, int64_t max, const corekit::Args& args) const {
  auto b = Bound();
  return b && b->pub ? b->pub->Pub(topic, max, args) : -1;
}

std::string SpBaseSub::GetDefaultTopic() const {
  std::lock_guard lock(topicMu);
  return defaultTopic;
}

corekit::Error SpBaseSub::Bind(const corekit::StrMap& conf, const subpub::SubCallback& cb) {
  auto [b, err] = Create(conf);
  if (err) {
    corekit::LogOutputFunc(2, 3, "", corekit::Sprintf("创建插件异常:%s", err.Error()));
    return err;
  }
  Publish(b);
  std::string topic = conf.StringByName("topic", "");
  if (topic.empty()) topic = kTopicData;
  {
    std::lock_guard lock(topicMu);
    defaultTopic = topic;
  }
  // The data topic before the start: what a stream sends at once (a
  // caster's first frames right after its reply) must not pass before
  // anyone hears it. The events after it, as always.
  Subscribe(*b, {topic}, cb);
  WatchFailures(*b, conf);
  corekit::Error start = b->ref->CheckStart();
  if (start == corekit::ErrUnsupported) {
    Step(":2, checkstart unsupoort!");
  } else if (start) {
    Step(":2, checkstart err:" + start.Error());
  } else {
    Step(":2");
  }
  if (EventsWanted(conf)) Subscribe(*b, {kTopicNotifyExt, kTopicNotify, kTopicExchange}, cb);
  return {};
}

}  // namespace sputils
