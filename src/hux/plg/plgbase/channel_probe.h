// The toolkit's channel capabilities as the handles probe them on target
// plugins: subscribing to a plugin's channels (its own subscription
// operations, the centre its GetSubscriber returns, or the plugin being a
// centre itself), dispatching into such a centre, and the request, value,
// mutex and listener operations. Each probe calls on the caller's thread
// and reports whether the target offered the way. Thread-safe.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/duration.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/goutils/utils/dispatch.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "hux/goutils/utils/subscribe_center_caps.h"

namespace plgbase {

// (sender, channel, subscriber id, data, tag, stop flag) -> whether the
// subscriber took the data.
using ChannelCallback = utils::SubscribeCallBack;

enum class SubscribeWay { kNone, kSubscribeEx, kDirect };

struct SubscribeProbe {
  SubscribeWay way = SubscribeWay::kNone;
  std::string text;  // SubscribeChannelEx's result
  corekit::Error err;
};

// SubscribeChannelEx (only with withEx), SubscribeChannel, the centre of
// GetSubscriber, the target as centre, in that order.
SubscribeProbe TrySubscribeChannel(const corekit::ObjectPtr& target, bool withEx, const std::string& channel,
                                   const std::any& subid, const ChannelCallback& cb);
// UnsubscribeChannel, the centre of GetSubscriber, the target as centre.
bool TryUnsubscribeChannel(const corekit::ObjectPtr& target, const std::string& channel, const std::any& subid);

using CentrePtr = utils::SubscribeCenterPtr;
// The centre GetSubscriber returns, else the target when it is a centre.
CentrePtr CentreOf(const corekit::ObjectPtr& target);
int64_t CentreDispatch(const CentrePtr& centre, const std::string& channel, const std::any& sender,
                       const std::any& data, const std::any& tag);

// (offered, DoRequest's result).
std::pair<bool, std::any> TryDoRequest(const corekit::ObjectPtr& target, const corekit::Args& args);

struct MutexProbe {
  bool offered = false;
  std::any value;
  bool flag = false;
  corekit::Error err;
};
MutexProbe TryCreateMutex(const corekit::ObjectPtr& target, const std::string& name, corekit::Duration timeout);
MutexProbe TryMutexLock(const corekit::ObjectPtr& target, const std::any& mutex);
MutexProbe TryMutexUnLock(const corekit::ObjectPtr& target, const std::any& mutex);

// (sender, values...).
using ListenerCallback = utils::Listener_CallBack;
bool TryAddListener(const corekit::ObjectPtr& target, const std::any& key, const std::any& key2,
                    const ListenerCallback& cb);
bool TryRemoveListener(const corekit::ObjectPtr& target, const std::any& key, const std::any& key2);

}  // namespace plgbase
