#include "hux/plg/plgbase/inner_ex.h"

#include "corekit/chantask/chan_task.h"
#include "corekit/format.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgbase/report_templ.h"

namespace plgbase {
namespace {

constexpr int64_t kPubqueSlots = 1024;

std::string Dollars(const std::string& text) { return utils::ReplacePlaceholder(text, "$$", "$$"); }

}  // namespace

std::shared_ptr<InnerEx> NewInnerEx() { return std::make_shared<InnerEx>(); }

std::any InnerEx::Self() {
  auto self = weak_from_this().lock();
  return self ? std::any(corekit::ObjectPtr(self)) : std::any();
}

std::string InnerEx::Prefixed(const std::string& topic) const {
  std::lock_guard lock(mu);
  return topic_prefix + topic;
}

std::string InnerEx::PrefixedOrTask(const std::string& topic) const {
  std::lock_guard lock(mu);
  return topic_prefix + (topic.empty() ? task_topic : topic);
}

void InnerEx::CacheIf(const std::string& id, corekit::ObjectPtr target) {
  corekit::ObjectPtr old;
  std::lock_guard lock(mu);
  if (plugID == id) old = std::exchange(plug, std::move(target));
}

void InnerEx::TakeID(const std::string& id) {
  {
    std::lock_guard lock(mu);
    plugID = id;
  }
  CacheIf(id, id.empty() ? nullptr : FindPlug(id));
}

corekit::Error InnerEx::ReloadConf(const wrapper::SuperValue& conf) {
  confIsChanged.store(false);
  if (!conf || !conf.Val()) {
    Reset();
    return {};
  }
  if (!conf.IsObject()) {
    const std::string id = conf.String();
    if (id == GetInnerPlugId()) return {};
    {
      std::lock_guard lock(mu);
      queued = false;
    }
    DropSubscription();
    TakeID(id);
    confIsChanged.store(true);
    return {};
  }
  conf.CheckStrFunc("id", [&](const std::string& id) {
    if (id == GetInnerPlugId()) return;
    DropSubscription();
    TakeID(id);
    confIsChanged.store(true);
  });
  conf.CheckExistsStrFunc("templ", [&](const std::string& text) {
    std::string t = Dollars(text);
    std::lock_guard lock(mu);
    if (t == templ) return;
    templ = std::move(t);
    confIsChanged.store(true);
  });
  conf.CheckExistsStrFunc("jsonfields", [&](const std::string& v) { ConfigJsonFields(v); });
  conf.CheckExistsStrFunc("topic", [&](const std::string& v) {
    std::string t = Dollars(v);
    std::lock_guard lock(mu);
    task_topic = std::move(t);
  });
  conf.CheckExistsStrFunc("topic-prefix", [&](const std::string& v) {
    std::lock_guard lock(mu);
    topic_prefix = v;
  });
  ApplyPubque(conf.StringByName("pubque", ""));
  return {};
}

void InnerEx::ApplyPubque(const std::string& name) {
  std::string oldName;
  std::shared_ptr<chantask::ChanTask> oldTask;
  bool take = false;
  {
    std::lock_guard lock(mu);
    if (name != pubque) {
      oldName = pubque;
      oldTask = std::exchange(pubqueTask, nullptr);
      queued = false;
      pubque = name;
    }
    take = !name.empty() && !pubqueTask;
    queued = !name.empty();
  }
  if (oldTask) chantask::DefaultChanTaskHub().ReleaseChanTask(oldName);
  if (!take) return;
  auto [ch, refs] = chantask::DefaultChanTaskHub().CheckGetChanTask(name, kPubqueSlots);
  std::lock_guard lock(mu);
  if (pubque == name && !pubqueTask) {
    pubqueTask = std::move(ch);
  } else {
    // Configured again meanwhile: this reference is not needed.
    chantask::DefaultChanTaskHub().ReleaseChanTask(name);
  }
}

void InnerEx::DropQueue() {
  std::string name;
  std::shared_ptr<chantask::ChanTask> task_;
  {
    std::lock_guard lock(mu);
    name = pubque;
    task_ = std::exchange(pubqueTask, nullptr);
    queued = false;
  }
  if (task_) chantask::DefaultChanTaskHub().ReleaseChanTask(name);
}

corekit::Error InnerEx::ReloadTaskConf(const wrapper::SuperValue& conf, TaskFunc tick, TaskFunc start,
                                       TaskFunc stop) {
  if (!conf || !conf.Val()) return {};
  conf.CheckStrFunc("topic", [&](const std::string& v) { SetTaskTopic(v); });
  if (conf.Exists("interval")) {
    task.Config(conf.AsInt64("interval", 0), corekit::Sprintf("obj_%d", CheckDNA()),
                [w = weak_from_this()] {
                  auto self = w.lock();
                  return !self || self->ReleaseFlag() == 1;
                },
                std::move(tick), std::move(start), std::move(stop));
  }
  return {};
}

corekit::Error InnerEx::ReloadConfAndSubscribe(const wrapper::SuperValue& conf, const ChannelCallback& cb) {
  if (corekit::Error err = ReloadConf(conf)) return err;
  return SubscribeFromConf(conf, cb);
}

void InnerEx::ConfigOwnerPlug(const corekit::ObjectPtr& owner) {
  std::lock_guard lock(mu);
  ownerPlug = owner;
}

void InnerEx::ConfigJsonFields(const std::string& fields) {
  std::lock_guard lock(mu);
  jsonfields = fields;
}

void InnerEx::SetPlug(corekit::ObjectPtr target) {
  corekit::ObjectPtr old;
  std::lock_guard lock(mu);
  old = std::exchange(plug, std::move(target));
}

void InnerEx::SetTaskTopic(const std::string& topic) {
  std::lock_guard lock(mu);
  if (task_topic != topic) task_topic = topic;
}

void InnerEx::SetInnerPlugId(const std::string& id) {
  if (id == GetInnerPlugId()) return;
  DropSubscription();
  corekit::ObjectPtr old;
  std::lock_guard lock(mu);
  plugID = id;
  old = std::move(plug);
}

void InnerEx::Reset() {
  DropQueue();
  DropSubscription();
  corekit::ObjectPtr old;
  std::lock_guard lock(mu);
  old = std::move(plug);
  plugID.clear();
}

void InnerEx::Release() {
  int32_t live = 0;
  if (!releaseFlag.compare_exchange_strong(live, 1)) return;
  DropSubscription();
  {
    corekit::ObjectPtr old;
    std::lock_guard lock(mu);
    old = std::move(plug);
    ownerPlug.reset();
  }
  DropQueue();
}

corekit::ObjectPtr InnerEx::checkGetPlug() {
  std::string id;
  {
    std::lock_guard lock(mu);
    if (plug) return plug;
    id = plugID;
  }
  if (id.empty()) return nullptr;
  corekit::ObjectPtr found = FindPlug(id);
  if (found) CacheIf(id, found);
  return found;
}

bool InnerEx::IsValid() { return ReleaseFlag() == 0 && checkGetPlug() != nullptr; }

std::string InnerEx::GetInnerPlugId() const {
  std::lock_guard lock(mu);
  return plugID;
}

std::string InnerEx::GetOutputTopic() const {
  std::lock_guard lock(mu);
  return task_topic;
}

uint32_t InnerEx::CheckDNA() { return CheckDNAOf(objdna); }

std::shared_ptr<utils::IGetValue> InnerEx::CheckGetValueIntf() {
  if (ReleaseFlag() == 1) return nullptr;
  corekit::ObjectPtr t = checkGetPlug();
  auto* v = dynamic_cast<utils::IGetValue*>(t.get());
  return v ? std::shared_ptr<utils::IGetValue>(t, v) : nullptr;
}

std::shared_ptr<utils::IRequestIntf> InnerEx::CheckGetRequestIntf() {
  if (ReleaseFlag() == 1) return nullptr;
  corekit::ObjectPtr t = checkGetPlug();
  auto* r = dynamic_cast<utils::IRequestIntf*>(t.get());
  return r ? std::shared_ptr<utils::IRequestIntf>(t, r) : nullptr;
}

std::pair<std::shared_ptr<subpub::IPub>, bool> InnerEx::TryGetIPub() {
  corekit::ObjectPtr t = checkGetPlug();
  auto* p = dynamic_cast<subpub::IPub*>(t.get());
  if (!p) return {nullptr, false};
  return {std::shared_ptr<subpub::IPub>(t, p), true};
}

bool InnerEx::SupportIPub() { return TryGetIPub().second; }

bool InnerEx::SupportISub() { return dynamic_cast<subpub::ISub*>(checkGetPlug().get()) != nullptr; }

std::string InnerEx::StatusString() const {
  std::lock_guard lock(mu);
  if (!plug) return corekit::Sprintf("%s(nil)", plugID);
  return corekit::Sprintf("%s-%s(%s)-%s", plugID, FindPlugType(plugID), AddressText(plug.get()), task_topic);
}

std::string InnerEx::String() const {
  std::lock_guard lock(mu);
  if (!held.topic.empty()) return "InnerEx-" + held.topic;
  if (corekit::ObjectPtr owner = ownerPlug.lock()) {
    const std::string text = PlugText(owner);
    return corekit::Sprintf("%s(%s)-InnerEx", text, FindPlugType(text));
  }
  return AddressText(this) + "-InnerEx";
}

std::string InnerEx::TypeStr() const {
  std::lock_guard lock(mu);
  return typeStr;
}

void InnerEx::SetTypeStr(const std::string& type) {
  std::lock_guard lock(mu);
  typeStr = type;
}

std::string InnerEx::GetTempl() const {
  std::string t;
  corekit::ObjectPtr owner;
  {
    std::lock_guard lock(mu);
    t = templ;
    owner = ownerPlug.lock();
  }
  return PrepareTempl(t, owner);
}

wrapper::SuperValue InnerEx::CreateReportJSONCache(bool pooled) const { return ParseReport(GetTempl(), pooled); }

void InnerEx::FillTempl(wrapper::SuperValue& v) const {
  const std::string text = GetTempl();
  if (text.empty()) return;
  auto [parsed, err] = wrapper::NewSVFromBufCache(text, true);
  if (err || !parsed) return;
  v.CopyFromCache(parsed, true);
  parsed.Clear();
}

}  // namespace plgbase
