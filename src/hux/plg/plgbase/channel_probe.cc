#include "hux/plg/plgbase/channel_probe.h"

// Pending the toolkit's channel centre: no target offers these ways yet.
namespace plgbase {

SubscribeProbe TrySubscribeChannel(const corekit::ObjectPtr&, bool, const std::string&, const std::any&,
                                   const ChannelCallback&) {
  return {};
}
bool TryUnsubscribeChannel(const corekit::ObjectPtr&, const std::string&, const std::any&) { return false; }
CentrePtr CentreOf(const corekit::ObjectPtr&) { return nullptr; }
int64_t CentreDispatch(const CentrePtr&, const std::string&, const std::any&, const std::any&, const std::any&) {
  return 0;
}
std::pair<bool, std::any> TryDoRequest(const corekit::ObjectPtr&, const corekit::Args&) { return {}; }
bool OffersRequestIntf(const corekit::ObjectPtr&) { return false; }
MutexProbe TryCreateMutex(const corekit::ObjectPtr&, const std::string&, corekit::Duration) { return {}; }
MutexProbe TryMutexLock(const corekit::ObjectPtr&, const std::any&) { return {}; }
MutexProbe TryMutexUnLock(const corekit::ObjectPtr&, const std::any&) { return {}; }
bool TryAddListener(const corekit::ObjectPtr&, const std::any&, const std::any&, const ListenerCallback&) {
  return false;
}
bool TryRemoveListener(const corekit::ObjectPtr&, const std::any&, const std::any&) { return false; }

}  // namespace plgbase
