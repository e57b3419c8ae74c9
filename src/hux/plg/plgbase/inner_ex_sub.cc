// InnerEx: subscribing to the target and dropping the held subscription.
#include "corekit/format.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/plg/plgbase/inner_ex.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/process_texts.h"

namespace plgbase {
namespace {

std::string ConfTopic(const wrapper::SuperValue& conf) {
  return ReplacePlaceholderForFileName(utils::ReplacePlaceholder(conf.StringByName("topic", ""), "$$", "$$"));
}

corekit::Error NotFound(const std::string& id) { return corekit::Errorf("[%s]找不到对应的插件进行订阅", id); }

}  // namespace

void InnerEx::DropSubscription() {
  Held h;
  {
    std::lock_guard lock(mu);
    h = held;
  }
  if (h.topic.empty()) return;
  corekit::ObjectPtr t = checkGetPlug();
  if (!t) return;
  if (!h.subid.empty()) {
    if (auto* u = dynamic_cast<subpub::IUnsub*>(t.get())) u->Unsub(h.subid, h.topic);
  } else if (!TryUnsubscribeChannel(t, h.topic, Self())) {
    return;
  }
  std::lock_guard lock(mu);
  if (held.topic == h.topic) held = Held{};
}

InnerEx::SubStart InnerEx::BeginRecordedSub(const std::string& topic) {
  SubStart s;
  if (ReleaseFlag() == 1) {
    s.err = corekit::NewError("当前插件已经被释放");
    s.done = true;
    return s;
  }
  s.full = Prefixed(topic);
  {
    std::lock_guard lock(mu);
    s.done = s.full == held.topic;
  }
  if (s.done) return s;
  s.target = checkGetPlug();
  if (!s.target) {
    s.err = NotFound(GetInnerPlugId());
    s.done = true;
    return s;
  }
  DropSubscription();
  {
    std::lock_guard lock(mu);
    held = Held{s.full, ""};
  }
  if (s.full.empty()) {
    s.err = corekit::NewError("没有设定订阅主题");
    s.done = true;
  }
  return s;
}

corekit::Error InnerEx::Subscribe(const std::string& topic, const ChannelCallback& cb) {
  SubStart s = BeginRecordedSub(topic);
  if (s.done) return s.err;
  TrySubscribeChannel(s.target, false, s.full, Self(), cb);
  return {};
}

corekit::Error InnerEx::Sub(const std::string& topic, subpub::SubCallback cb) {
  SubStart s = BeginRecordedSub(topic);
  if (s.done) return s.err;
  auto* sub = dynamic_cast<subpub::ISub*>(s.target.get());
  if (!sub) return corekit::NewError("不支持ISub接口");
  const std::string subid = s.full + "-" + AddressText(this);
  sub->Sub(subid, s.full, std::move(cb));
  std::lock_guard lock(mu);
  if (held.topic == s.full) held.subid = subid;
  return {};
}

corekit::Error InnerEx::SubscribeFromConf(const wrapper::SuperValue& conf, const ChannelCallback& cb) {
  if (!conf || !conf.Val()) return {};
  return Subscribe(ConfTopic(conf), cb);
}

corekit::Error InnerEx::SubscribeFromConfEx(const wrapper::SuperValue& conf, subpub::SubCallback cb) {
  if (!conf || !conf.Val()) return {};
  return Sub(ConfTopic(conf), std::move(cb));
}

corekit::Error InnerEx::SubEx(const std::string& subid, const std::string& topic, subpub::SubCallback cb) {
  if (ReleaseFlag() == 1) return corekit::NewError("当前插件已经被释放");
  const std::string full = Prefixed(topic);
  {
    std::lock_guard lock(mu);
    if (full == held.topic) return {};
  }
  corekit::ObjectPtr t = checkGetPlug();
  if (!t) return NotFound(GetInnerPlugId());
  auto* sub = dynamic_cast<subpub::ISub*>(t.get());
  if (!sub) return corekit::NewError("不支持ISub接口");
  sub->Sub(subid, full, std::move(cb));
  return {};
}

std::pair<std::string, corekit::Error> InnerEx::SubscribeEx(const std::string& topic, const std::any& subid,
                                                            const ChannelCallback& cb) {
  if (ReleaseFlag() == 1) return {"", corekit::NewError("当前插件已经被释放")};
  if (topic.empty()) return {"", corekit::NewError("请指定订阅主题!")};
  corekit::ObjectPtr t = checkGetPlug();
  if (!t) return {"", NotFound(GetInnerPlugId())};
  const std::string full = Prefixed(topic);
  if (TrySubscribeChannel(t, false, full, subid, cb).way == SubscribeWay::kNone) {
    return {"", corekit::Errorf("[%s]插件[%s]不能进行阅", GetInnerPlugId(), PlugText(t))};
  }
  return {full, {}};
}

void InnerEx::UnSubscribeEx(const std::string& topic, const std::any& subid) {
  if (corekit::ObjectPtr t = checkGetPlug()) TryUnsubscribeChannel(t, topic, subid);
}

bool InnerEx::Unsub(const std::string& subid, const std::string& topic) {
  corekit::ObjectPtr t = checkGetPlug();
  auto* u = dynamic_cast<subpub::IUnsub*>(t.get());
  return u && u->Unsub(subid, topic);
}

bool InnerEx::AddListener(const std::any& key, const std::any& key2, const ListenerCallback& cb) {
  return TryAddListener(checkGetPlug(), key, key2, cb);
}

void InnerEx::RemoveListener(const std::any& key, const std::any& key2) {
  TryRemoveListener(checkGetPlug(), key, key2);
}

}  // namespace plgbase
