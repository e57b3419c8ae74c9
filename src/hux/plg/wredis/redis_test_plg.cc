#include "hux/plg/wredis/redis_test_plg.h"

#include <tuple>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/registry.h"

namespace wredis {
namespace {

std::string channelName(const std::string& prefix, int64_t i) { return corekit::Sprintf("%s-%d", prefix, i); }

// The value at path within [lo, hi], or the refusal naming it.
std::pair<int64_t, corekit::Error> bounded(const wrapper::SuperValue& conf, const char* path, int64_t hi) {
  const int64_t v = conf.Int64ByPath(path, 0);
  if (v >= 0 && v <= hi) return {v, {}};
  return {0, corekit::NewError(corekit::Sprintf("%s超出范围:%d(0-%d)", path, v, hi))};
}

}  // namespace

PlgRedisTest::~PlgRedisTest() { undoSubscriptions(); }

corekit::Error PlgRedisTest::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  // Every bound first: a refused configuration changes nothing.
  int64_t subN = 0, pubN = 0, interval = 0;
  for (auto [path, hi, out] : {std::tuple{"sub-ex.channel-num", kMaxRedisTestChannels, &subN},
                               std::tuple{"pub-ex.channel-num", kMaxRedisTestChannels, &pubN},
                               std::tuple{"pub-ex.min-interval-secs", kMaxRedisTestIntervalSecs, &interval}}) {
    auto [v, err] = bounded(conf, path, hi);
    if (err) return err;
    *out = v;
  }
  if (!srcex) {
    const corekit::ObjectPtr owner = shared_from_this();
    srcex = plgbase::NewInnerEx();
    srcex->ConfigOwnerPlug(owner);
    subex = plgbase::NewInnerPlug2(owner);
    pubex = plgbase::NewInnerPlug2(owner);
  }
  if (conf.ExistsByPath("sub-ex.id")) subex->ConfigInnerPlugId(conf.StringByPath("sub-ex.id", ""));
  std::string subPrefix;
  {
    std::lock_guard lock(mu);
    if (conf.ExistsByPath("sub-ex.channel-prefix")) sub_channel_prefix = conf.StringByPath("sub-ex.channel-prefix", "");
    subPrefix = sub_channel_prefix;
  }
  if (conf.ExistsByPath("sub-ex.channel-num")) {
    const std::string target = subex->GetInnerPlugID();
    for (int64_t i = 0; i < subN; i++) {
      const std::string ch = channelName(subPrefix, i);
      auto [text, err] = subex->SubscribeEx(ch, std::any(corekit::Sprintf("%s-%s", PlugId, ch)),
                                            [](const std::any&, const std::string&, const std::any&, const std::any&,
                                               const std::any&, bool&) { return true; });
      if (err) continue;  // nothing is retried until the next configuration
      std::lock_guard lock(mu);
      subscribed.emplace(target, ch);
    }
  }
  if (conf.ExistsByPath("pub-ex.id")) pubex->ConfigInnerPlugId(conf.StringByPath("pub-ex.id", ""));
  {
    std::lock_guard lock(mu);
    if (conf.ExistsByPath("pub-ex.channel-prefix")) pub_channel_prefix = conf.StringByPath("pub-ex.channel-prefix", "");
    if (conf.ExistsByPath("pub-ex.channel-num")) pub_channel_num = pubN;
    if (conf.ExistsByPath("pub-ex.min-interval-secs")) pub_min_interval = interval * corekit::Second;
  }
  std::weak_ptr<PlgBase> weak = weak_from_this();
  srcex->ReloadConfAndSubscribe(conf.ValueByPath("pub-ex.src"),
                                [weak](const std::any&, const std::string&, const std::any&, const std::any& data,
                                       const std::any& tag, bool&) {
                                  auto self = std::static_pointer_cast<PlgRedisTest>(weak.lock());
                                  return !self || self->onSource(data, tag);
                                });
  return {};
}

bool PlgRedisTest::onSource(const std::any& data, const std::any& tag) {
  std::string prefix;
  int64_t n = 0;
  {
    std::lock_guard lock(mu);
    const corekit::Time now = corekit::Now();
    if (!lastPubT.IsZero() && now.Sub(lastPubT) < pub_min_interval) return true;
    lastPubT = now;
    prefix = pub_channel_prefix;
    n = pub_channel_num;
  }
  std::weak_ptr<plgbase::InnerPlug> target = pubex;
  const std::any sender = corekit::ObjectPtr(shared_from_this());
  for (int64_t i = 0; i < n; i++) {
    const std::string ch = channelName(prefix, i);
    (void)utils::DefaultWorkers()->PostTaskFunc(std::any(ch), [target, ch, sender, data, tag] {
      if (auto t = target.lock()) (void)t->DispatchData(ch, sender, data, tag);
    });
  }
  return true;
}

void PlgRedisTest::undoSubscriptions() {
  std::set<std::pair<std::string, std::string>> held;
  {
    std::lock_guard lock(mu);
    held.swap(subscribed);
  }
  for (const auto& [target, ch] : held) {
    if (auto t = plgbase::FindPlug(target)) {
      plgbase::InnerPlug h;
      h.ConfigInnerPlug(t);
      h.UnSubscribeEx(ch, std::any(corekit::Sprintf("%s-%s", PlugId, ch)));
    }
  }
  if (srcex) srcex->Release();
}

corekit::Error PlgRedisTest::Close() {
  undoSubscriptions();
  return PlgBase::Close();
}

size_t PlgRedisTest::SubscribedN() const {
  std::lock_guard lock(mu);
  return subscribed.size();
}

std::pair<std::any, corekit::Error> CreatePlgRedisTestFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgRedisTest>(args);
}

}  // namespace wredis
