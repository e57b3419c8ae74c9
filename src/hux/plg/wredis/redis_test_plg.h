// PlgRedisTest, plugin type "wredis.test": loads a publish/subscribe
// plugin with numbered channels "%s-%d". It subscribes channels at one
// plugin and drops what arrives on them, and answers each message of a
// source plugin by handing its data to another plugin on a number of
// channels, at most once per interval.
//
// The load is bounded: at most kMaxRedisTestChannels channels per setting
// and an interval of at most kMaxRedisTestIntervalSecs; a setting out of
// its bounds is refused and changes nothing. Close undoes the channel
// subscriptions and the source subscription.
//
// Configuration and close run on the host's thread; the source callback on
// the thread that delivers its messages. Create with
// CreatePlgRedisTestFunc.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/plg/plgbase/inner_ex.h"
#include "hux/plg/plgbase/inner_plug.h"
#include "hux/plg/plgbase/plg_base.h"

namespace wredis {

inline constexpr int64_t kMaxRedisTestChannels = 10000;
inline constexpr int64_t kMaxRedisTestIntervalSecs = 86400;

class PlgRedisTest : public plgbase::PlgBase, public wrapper::IReloadConf {
 public:
  PlgRedisTest() = default;
  ~PlgRedisTest() override;

  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;

  // (plugin id, channel) pairs subscribed.
  size_t SubscribedN() const;

 private:
  bool onSource(const std::any& data, const std::any& tag);
  void undoSubscriptions();

  std::shared_ptr<plgbase::InnerEx> srcex;
  std::shared_ptr<plgbase::InnerPlug> subex;
  std::shared_ptr<plgbase::InnerPlug> pubex;

  mutable std::mutex mu;
  std::string sub_channel_prefix;          // guarded by mu
  std::string pub_channel_prefix;          // guarded by mu
  int64_t pub_channel_num = 0;             // guarded by mu
  corekit::Duration pub_min_interval = 0;  // guarded by mu
  corekit::Time lastPubT;                  // guarded by mu
  // Undone at close: each (target plugin id, channel).
  std::set<std::pair<std::string, std::string>> subscribed;  // guarded by mu
};

std::pair<std::any, corekit::Error> CreatePlgRedisTestFunc(const corekit::Args& args);

}  // namespace wredis
