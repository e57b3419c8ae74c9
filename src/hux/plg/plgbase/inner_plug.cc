#include "hux/plg/plgbase/inner_plug.h"

#include "corekit/format.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/registry.h"

namespace plgbase {

std::shared_ptr<InnerPlug> NewInnerPlug2(const corekit::ObjectPtr& owner) {
  return std::make_shared<InnerPlug>(owner);
}

void InnerPlug::ConfigOwnerPlug(const corekit::ObjectPtr& owner) {
  std::lock_guard lock(mu);
  ownerPlug = owner;
}

void InnerPlug::ConfigInnerPlugId(const std::string& id) {
  {
    std::lock_guard lock(mu);
    if (id == plugID) return;
  }
  corekit::ObjectPtr found = id.empty() ? nullptr : FindPlug(id);
  corekit::ObjectPtr old;
  std::lock_guard lock(mu);
  plugID = id;
  TypeStr = id;
  old = std::exchange(plug, std::move(found));
}

void InnerPlug::ConfigInnerPlug(corekit::ObjectPtr target) {
  corekit::ObjectPtr old;
  std::lock_guard lock(mu);
  old = std::exchange(plug, std::move(target));
}

bool InnerPlug::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) {
    ConfigInnerPlugId("");
  } else if (!conf.IsObject()) {
    ConfigInnerPlugId(conf.String());
  } else {
    conf.CheckStrFunc("id", [this](const std::string& id) { ConfigInnerPlugId(id); });
  }
  return false;
}

void InnerPlug::Release() {
  releaseFlag.store(1);
  corekit::ObjectPtr old;
  std::lock_guard lock(mu);
  old = std::move(plug);
}

corekit::ObjectPtr InnerPlug::CheckGetPlug() {
  corekit::ObjectPtr cached;
  std::string id;
  {
    std::lock_guard lock(mu);
    cached = plug;
    id = plugID;
  }
  if (cached) {
    const auto* u = dynamic_cast<const IPlugUtils*>(cached.get());
    if (!u || u->GetReleaseFlag() != 1) return cached;
    std::lock_guard lock(mu);
    if (plug == cached) plug = nullptr;
  }
  if (id.empty()) return nullptr;
  corekit::ObjectPtr found = FindPlug(id);
  if (found) {
    std::lock_guard lock(mu);
    if (plugID == id) plug = found;
  }
  return found;
}

corekit::ObjectPtr InnerPlug::GetPlg() const {
  std::lock_guard lock(mu);
  return plug;
}

std::string InnerPlug::GetInnerPlugID() const {
  std::lock_guard lock(mu);
  return plugID;
}

bool InnerPlug::IsValid() { return ReleaseFlag() == 0 && CheckGetPlug() != nullptr; }

std::string InnerPlug::StatusString() const {
  std::lock_guard lock(mu);
  if (plug) return corekit::Sprintf("[%s]%s", plugID, PlugText(plug));
  return corekit::Sprintf("[%s]NULL", plugID);
}

corekit::Error InnerPlug::DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                                       const std::any& tag) {
  if (ReleaseFlag() == 1) return corekit::NewError("已经被释放");
  corekit::ObjectPtr t = CheckGetPlug();
  if (!t) return corekit::Errorf("找不到内置插件[%s]", GetInnerPlugID());
  return TryDispatchData(t, topic, sender, data, tag);
}

std::pair<std::string, corekit::Error> InnerPlug::SubscribeEx(const std::string& topic, const std::any& subid,
                                                              const ChannelCallback& cb) {
  if (ReleaseFlag() == 1) return {"", corekit::NewError("当前插件已经被释放")};
  if (topic.empty()) return {"", corekit::NewError("请指定订阅主题!")};
  corekit::ObjectPtr t = CheckGetPlug();
  if (!t) return {"", corekit::Errorf("[%s]找不到对应的插件进行订阅", GetInnerPlugID())};
  SubscribeProbe p = TrySubscribeChannel(t, true, topic, subid, cb);
  switch (p.way) {
    case SubscribeWay::kSubscribeEx:
      return {p.text, p.err};
    case SubscribeWay::kDirect:
      return {topic, {}};
    case SubscribeWay::kNone:
      break;
  }
  return {"", corekit::Errorf("[%s]插件[%s]不能进行阅", GetInnerPlugID(), PlugText(t))};
}

void InnerPlug::UnSubscribeEx(const std::string& topic, const std::any& subid) {
  if (corekit::ObjectPtr t = CheckGetPlug()) TryUnsubscribeChannel(t, topic, subid);
}

std::any InnerPlug::DoRequest(const corekit::Args& args) {
  corekit::ObjectPtr t = CheckGetPlug();
  if (!t) return corekit::NewError("内置插件不存在");
  auto [offered, result] = TryDoRequest(t, args);
  if (!offered) return corekit::NewError("内置插件不支持IRequestIntf接口");
  return result;
}

std::pair<corekit::ObjectPtr, corekit::Error> InnerPlug::MutexTarget() {
  if (ReleaseFlag() == 1) return {nullptr, corekit::NewError("当前插件已经被释放")};
  return {CheckGetPlug(), {}};
}

std::pair<std::any, corekit::Error> InnerPlug::CreateMutex(const std::string& name, corekit::Duration timeout) {
  auto [t, err] = MutexTarget();
  if (err) return {{}, err};
  MutexProbe p = TryCreateMutex(t, name, timeout);
  if (!p.offered) return {{}, corekit::Errorf("[%s]插件[%s]不支持IMutexOpera", GetInnerPlugID(), PlugText(t))};
  return {p.value, p.err};
}

corekit::Error InnerPlug::MutextLock(const std::any& mutex) {
  auto [t, err] = MutexTarget();
  if (err) return err;
  MutexProbe p = TryMutexLock(t, mutex);
  if (!p.offered) return corekit::Errorf("[%s]插件[%s]不支持IMutexOpera", GetInnerPlugID(), PlugText(t));
  return p.err;
}

std::pair<bool, corekit::Error> InnerPlug::MutextUnLock(const std::any& mutex) {
  auto [t, err] = MutexTarget();
  if (err) return {false, err};
  MutexProbe p = TryMutexUnLock(t, mutex);
  if (!p.offered) return {false, corekit::Errorf("[%s]插件[%s]不支持IMutexOpera", GetInnerPlugID(), PlugText(t))};
  return {p.flag, p.err};
}

bool InnerPlug::GradeOne(const std::any& item, int64_t grade, const corekit::Args& args) {
  corekit::ObjectPtr t = CheckGetPlug();
  auto* p = dynamic_cast<IPickOne*>(t.get());
  if (!p) return false;
  p->GradeOne(item, grade, args);
  return true;
}

bool InnerPlug::ReleaseOne(const std::any& item, const corekit::Args& args) {
  corekit::ObjectPtr t = CheckGetPlug();
  auto* p = dynamic_cast<IPickOne*>(t.get());
  if (!p) return false;
  p->ReleaseOne(item, args);
  return true;
}

std::any InnerPlug::PickOne(const corekit::Args& args) {
  corekit::ObjectPtr t = CheckGetPlug();
  if (!t) return {};
  if (auto* p = dynamic_cast<IPickOne*>(t.get())) return p->PickOne(args);
  return t;
}

std::pair<std::any, bool> InnerPlug::LoadOrStore(const std::any& key, const std::any& value) {
  corekit::ObjectPtr t = CheckGetPlug();
  auto* m = dynamic_cast<ISyncMap*>(t.get());
  return m ? m->LoadOrStore(key, value) : std::pair<std::any, bool>{};
}

std::any InnerPlug::LoadOrStoreDefault(const std::any& key, const std::any& value, const std::any& def) {
  corekit::ObjectPtr t = CheckGetPlug();
  auto* m = dynamic_cast<ISyncMap*>(t.get());
  return m ? m->LoadOrStore(key, value).first : def;
}

std::pair<std::any, bool> InnerPlug::RemoveAndGet(const std::any& key) {
  corekit::ObjectPtr t = CheckGetPlug();
  auto* m = dynamic_cast<ISyncMap*>(t.get());
  return m ? m->RemoveAndGet(key) : std::pair<std::any, bool>{};
}

corekit::Error InnerPlug::SetMapValue(const std::string& key, const std::any& value) {
  const bool released = ReleaseFlag() == 1;
  return MapSetValue(released, released ? nullptr : CheckGetPlug(), GetInnerPlugID(), key, value);
}

std::pair<std::any, corekit::Error> InnerPlug::GetMapValue(const std::string& key) {
  const bool released = ReleaseFlag() == 1;
  return MapGetValue(released, released ? nullptr : CheckGetPlug(), GetInnerPlugID(), key);
}

std::pair<bool, corekit::Error> InnerPlug::RemoveMapValue(const std::string& key) {
  const bool released = ReleaseFlag() == 1;
  return MapRemoveValue(released, released ? nullptr : CheckGetPlug(), GetInnerPlugID(), key);
}

}  // namespace plgbase
