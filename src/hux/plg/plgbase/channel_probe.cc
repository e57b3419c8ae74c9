/*
 * Finds out by dynamic_cast which toolkit interfaces a target implements and calls the first that
 * fits. Subscribing and unsubscribing try the target's own operation and then fall back to a
 * centre from CentreOf; the other probes have one interface each and no fallback. A null target
 * fails every cast, so it comes out as not offered.
 */
#include "hux/plg/plgbase/channel_probe.h"

#include "hux/plg/plgbase/interfaces.h"

namespace plgbase {

// A target that has GetSubscriber but returns no centre is still tried as a centre itself.
CentrePtr CentreOf(const corekit::ObjectPtr& target) {
  if (auto* g = dynamic_cast<IGetSubscriber*>(target.get())) {
    if (CentrePtr c = g->GetSubscriber()) return c;
  }
  return std::dynamic_pointer_cast<utils::SubscribeCenter>(target);
}

int64_t CentreDispatch(const CentrePtr& centre, const std::string& channel, const std::any& sender,
                       const std::any& data, const std::any& tag) {
  // Without a centre the result is 0, the same number a dispatch that reports 0 gives.
  return centre ? centre->DispatchData(channel, sender, data, tag) : 0;
}

SubscribeProbe TrySubscribeChannel(const corekit::ObjectPtr& target, bool withEx, const std::string& channel,
                                   const std::any& subid, const ChannelCallback& cb) {
  if (withEx) {
    if (auto* s = dynamic_cast<utils::ISubscribeEx*>(target.get())) {
      // Once the target has this interface its answer is final: an error is returned with
      // kSubscribeEx and the direct ways below are not tried.
      auto [text, err] = s->SubscribeChannelEx(channel, subid, cb);
      return {SubscribeWay::kSubscribeEx, text, err};
    }
  }
  if (auto* s = dynamic_cast<utils::ISubscribe*>(target.get())) {
    s->SubscribeChannel(channel, subid, cb);
    return {SubscribeWay::kDirect, "", {}};
  }
  if (CentrePtr c = CentreOf(target)) {
    c->SubscribeChannel(channel, subid, cb);
    return {SubscribeWay::kDirect, "", {}};
  }
  // The default probe carries kNone and no error, so callers must look at the way to tell this
  // from a success.
  return {};
}

bool TryUnsubscribeChannel(const corekit::ObjectPtr& target, const std::string& channel, const std::any& subid) {
  if (auto* u = dynamic_cast<utils::IUnSubscribe*>(target.get())) {
    u->UnsubscribeChannel(channel, subid);
    return true;
  }
  if (CentrePtr c = CentreOf(target)) {
    c->UnsubscribeChannel(channel, subid);
    return true;
  }
  return false;
}

// The flag separates a target that cannot take requests from one whose request returned an empty
// value.
std::pair<bool, std::any> TryDoRequest(const corekit::ObjectPtr& target, const corekit::Args& args) {
  auto* r = dynamic_cast<utils::IRequestIntf*>(target.get());
  if (!r) return {false, {}};
  return {true, r->DoRequest(args)};
}

MutexProbe TryCreateMutex(const corekit::ObjectPtr& target, const std::string& name, corekit::Duration timeout) {
  auto* m = dynamic_cast<utils::IMutexOpera*>(target.get());
  if (!m) return {};
  // With offered true the outcome is in err; with offered false err is empty too, so offered has
  // to be checked first.
  auto [v, err] = m->CreateMutex(name, timeout);
  return {true, v, false, err};
}

MutexProbe TryMutexLock(const corekit::ObjectPtr& target, const std::any& mutex) {
  auto* m = dynamic_cast<utils::IMutexOpera*>(target.get());
  if (!m) return {};
  return {true, {}, false, m->MutextLock(mutex)};
}

MutexProbe TryMutexUnLock(const corekit::ObjectPtr& target, const std::any& mutex) {
  auto* m = dynamic_cast<utils::IMutexOpera*>(target.get());
  if (!m) return {};
  // Of the three mutex probes only this one fills flag, with the first value the unlock returns.
  auto [ok, err] = m->MutextUnLock(mutex);
  return {true, {}, ok, err};
}

bool TryAddListener(const corekit::ObjectPtr& target, const std::any& key, const std::any& key2,
                    const ListenerCallback& cb) {
  auto* l = dynamic_cast<utils::IListenerOpera*>(target.get());
  if (!l) return false;
  l->AddListener(key, key2, cb);
  return true;
}

bool TryRemoveListener(const corekit::ObjectPtr& target, const std::any& key, const std::any& key2) {
  auto* l = dynamic_cast<utils::IListenerOpera*>(target.get());
  if (!l) return false;
  l->RemoveListener(key, key2);
  return true;
}

}  // namespace plgbase
