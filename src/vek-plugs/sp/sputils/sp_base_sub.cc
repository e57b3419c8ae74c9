#include "vek-plugs/sp/sputils/sp_base_sub.h"

#include <atomic>
#include <memory>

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
  // Every topic is subscribed before the start, the data topic last: what
  // a stream sends at once (a caster's first frames right after its reply)
  // must not pass before anyone hears it, and a publish finds the topic
  // subscribed last first (small topic tables are searched in that order,
  // one cold record per topic passed). The events still count only from
  // the start on, as always.
  auto started = std::make_shared<std::atomic<bool>>(false);
  if (EventsWanted(conf)) {
    Subscribe(*b, {kTopicNotifyExt, kTopicNotify, kTopicExchange},
              [started, cb](const std::string& id, const std::string& t, const corekit::Args& args) {
                return started->load(std::memory_order_acquire) && cb(id, t, args);
              });
  }
  WatchFailures(*b, conf);
  Subscribe(*b, {topic}, cb);
  corekit::Error start = b->ref->CheckStart();
  started->store(true, std::memory_order_release);
  if (start == corekit::ErrUnsupported) {
    Step(":2, checkstart unsupoort!");
  } else if (start) {
    Step(":2, checkstart err:" + start.Error());
  } else {
    Step(":2");
  }
  return {};
}

}  // namespace sputils
