#include "hux/plg/plgbase/plug_load.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/clip_text.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/subpub/default_hubs.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/log_writer_file.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/plg/plgbase/change_history.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/definition_keys.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/load_runner.h"
#include "hux/plg/plgbase/plg_log.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgbase/secret_mask.h"

namespace plgbase {
namespace {

using LoadLock = std::unique_lock<LoadGate>;

std::atomic<int64_t>& LoadWaitNs() {
  static std::atomic<int64_t> ns{60 * corekit::Second};
  return ns;
}

// Above the deliberate pause of a control plugin's configuration (1 s).
std::atomic<int64_t>& StartWaitNs() {
  static std::atomic<int64_t> ns{3 * corekit::Second};
  return ns;
}

std::atomic<int64_t>& StopWaitNs() {
  static std::atomic<int64_t> ns{corekit::Second};
  return ns;
}

PlugEntryPtr EntryOf(const std::any& v) {
  const auto* p = std::any_cast<corekit::ObjectPtr>(&v);
  return p ? std::dynamic_pointer_cast<PlugEntry>(*p) : nullptr;
}

bool IsCurrentEntry(const std::string& id, const PlugEntryPtr& e) {
  auto [v, found] = PlugsGroup()->Load(id);
  return found && EntryOf(v) == e;
}

// The id's entry (made when absent), locked for this load. An entry that
// was removed while we waited for it is given up for the one now stored.
// The caller declares entry before lock: a load that removes the entry
// from the registry must still unlock it before the entry can go.
corekit::Error LockEntry(const std::string& id, PlugEntryPtr& entry, LoadLock& lock) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(LoadWaitNs().load());
  for (;;) {
    auto [v, loaded] = PlugsGroup()->LoadOrStoreFunc2(
        id, [&] { return std::any(corekit::ObjectPtr(std::make_shared<PlugEntry>(id))); }, nullptr);
    PlugEntryPtr e = EntryOf(v);
    if (!e) return corekit::Errorf("[%s]插件注册表项无效", id);
    LoadLock l(e->loadMu, std::defer_lock);
    if (!l.try_lock_until(deadline)) return corekit::Errorf("[%s]插件正在加载, 等待超时", id);
    if (IsCurrentEntry(id, e)) {
      entry = std::move(e);
      lock = std::move(l);
      return {};
    }
  }
}

void PubEvent(const std::string& topic, corekit::Args args) { subpub::DefaultSubscribe()->Pub(topic, 0, args); }

// The close step: events around the release notice (or Close). The entry
// keeps its object; callers clear it.
void closePlugObject(const PlugEntryPtr& entry) {
  corekit::ObjectPtr obj = entry->Plug();
  if (!obj) return;
  const std::string& id = entry->GetId();
  PubEvent("plug/beforeRelease", corekit::MakeArgs(id, obj));
  if (!utils::TryObjectNotify(obj.get(), corekit::ObjectPtr(entry), utils::kNotifyRelease, std::any()).offered) {
    utils::TryClose(obj.get());
  }
  PubEvent("plug/release", corekit::MakeArgs(obj, id, std::any()));
}

// ReloadConf, else SetConfig, else the configure notice; "UnChangedErr"
// is success, as is an object that offers none of them.
corekit::Error innerReloadConf(corekit::Object* obj, const wrapper::SuperValue& conf) {
  corekit::Error err;
  std::any confAny = conf ? std::any(conf) : std::any();
  if (auto [offered, e] = wrapper::TryReloadConf(obj, conf); offered) {
    err = e;
  } else if (auto [offered2, e2] = utils::TrySetConfig(obj, confAny); offered2) {
    err = e2;
  } else {
    err = utils::TryObjectNotify(obj, std::any(), utils::kNotifyConfigure, confAny).err;
  }
  return utils::ErrIsUnChangedErr(err) ? corekit::Error() : err;
}

PlgLoadResult innerPlgCheckReloadConf(const std::string& id, const std::string& type,
                                      const wrapper::SuperValue& conf) {
  PlugEntryPtr entry;
  LoadLock lock;
  if (corekit::Error lerr = LockEntry(id, entry, lock)) return {nullptr, 503, lerr};
  auto onRelease = [&](const std::any&) {
    closePlugObject(entry);
    entry->Publish(nullptr, type);
  };
  auto onCreate = [&](const std::any& made) {
    const auto* p = std::any_cast<corekit::ObjectPtr>(&made);
    corekit::ObjectPtr obj = p ? CountedPlug(*p) : nullptr;
    entry->Publish(obj, type);
    if (auto* s = dynamic_cast<IPlugin_SetID*>(obj.get())) s->SetPlugID(id);
    utils::TryOnCreate(obj.get());
  };
  if (corekit::Error err = entry->CheckInnerObject(type, onRelease, onCreate)) {
    entry->Publish(nullptr, type);
    return {nullptr, 0, err};
  }
  corekit::ObjectPtr obj = entry->Plug();
  if (obj) {
    auto configure = [&] { return innerReloadConf(obj.get(), conf); };
    if (corekit::Error err = ConfigureWatched(id, type, obj.get(), conf, configure)) return {nullptr, 503, err};
    PubEvent("plug/changed", corekit::MakeArgs(obj, id));
    return {obj, 0, {}};
  }
  PlugsGroup()->Remove(id);
  utils::ForgetLogType(id);
  return {};
}

// The load of one definition on its id's runner, waited for until
// deadline (see LoadJob::AwaitOrLeave); one not ended by then goes on in
// the background and shows as starting in the change history until it
// ends, its failure logged and listed then.
PlgLoadResult loadDefinition(const wrapper::SuperValue& def, std::chrono::steady_clock::time_point deadline) {
  const std::string id = def.StringByName("id", "");
  const std::vector<std::string> unknown = UnknownDefinitionKeys(def);
  if (id.empty()) {
    LogTypef(kLogWarn, "STATE", "配置[%s]忽略,没有指定id", corekit::ClipText(MaskSecrets(def).AsJSONBytes(false)));
    for (const std::string& key : unknown) LogTypef(kLogWarn, "STATE", "配置忽略,%s", UnknownDefinitionKeyText(key));
    return {};
  }
  if (id.size() > kMaxPlugIDBytes) {
    corekit::Error err = corekit::Errorf("插件id过长:%s", corekit::ClipText(id, 64));
    LogTypef(kLogWarn, "STATE", "配置忽略,%s", err.Error());
    return {nullptr, 400, err};
  }
  // What a start finishes after its plugin was removed is undone, never
  // applied: the plugins it would load or close stay as they are.
  if (const std::string removed = RemovedWhileRunning(); !removed.empty()) {
    corekit::Error err = corekit::Errorf("[%s]插件已移除, 它启动中的加载不再生效:%s", removed, corekit::ClipText(id, 64));
    LogTypef(kLogWarn, "STATE", "%s", err.Error());
    return {nullptr, kPlugRemovedCode, err};
  }
  std::string type = def.StringByName("type", "");
  if (type.empty()) type = def.StringByPath("conf.type", "");
  LogTypef(kLogDebug, "STATE", "[%s]加载插件, type:%s", id, corekit::ClipText(type, 256));

  auto rec = std::make_shared<PlugConfRec>();
  rec->t = corekit::Now();
  rec->id = id;
  rec->plugtype = corekit::ClipText(type, 256);
  // Kept in the change history: a few KiB of what a client sent.
  if (const wrapper::SuperValue conf = def.ValueByName("conf")) rec->confstr = corekit::ClipText(MaskSecrets(conf).String());
  const bool recorded = static_cast<int8_t>(def.AsInt64("changedlst", 1)) == 1;

  // A tree and its handles are used by one thread at a time: the runner
  // reads a tree of its own, made from the text.
  const std::string text = def.AsJSONBytesEx(false, false);
  auto ownTree = [text] { return wrapper::NewSVFromBufCache(text, true).first; };
  auto run = [id, type, ownTree, unknown] {
    PlgLoadResult r;
    utils::CallWithPanicHandler([&] { r = innerPlgCheckReloadConf(id, type, ownTree().ValueByName("conf")); });
    // After the load, so that the plugin's own message page tells it too.
    NameUnknownDefinitionKeys(id, r.obj ? r.obj : FindPlug(id), unknown);
    return r;
  };
  // A plugin that loads its own id again while it is being loaded.
  if (RunsLoadOf(id)) {
    PlgLoadResult r = run();
    rec->Ended(r.err);
    if (r.err) PushPlugLoadWarning(def);
    if (recorded) PushPlugConfRec(rec);
    return r;
  }
  auto job = std::make_shared<LoadJob>(run);
  SubmitLoad(id, job, IsCloseType(type));
  const char* what = IsCloseType(type) ? "关闭" : "启动";
  auto late = [rec, ownTree, id, what](const PlgLoadResult& r) {
    rec->Ended(r.err);
    if (r.err) {
      PushPlugLoadWarning(ownTree());
      LogTypef(kLogWarn, "STATE", "[%s]插件后台%s失败:%s", id, what, r.err.Error());
    } else {
      LogTypef(kLogInfo, "STATE", "[%s]插件后台%s完成", id, what);
    }
  };
  std::optional<PlgLoadResult> r = job->AwaitOrLeave(deadline, late);
  if (r) {
    rec->Ended(r->err);
    if (r->err) PushPlugLoadWarning(def);
  }
  if (recorded) PushPlugConfRec(rec);
  if (r) return *r;
  corekit::Error goesOn = corekit::Errorf("%s, 在后台继续", GoingOnText(id, type));
  LogTypef(kLogInfo, "STATE", "%s", goesOn.Error());
  return {FindPlug(id), kPlugStartingCode, goesOn};
}

std::chrono::steady_clock::time_point afterNs(const std::atomic<int64_t>& ns) {
  return std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns.load());
}

}  // namespace

corekit::Duration ConfigPlugLoadWait(corekit::Duration wait) { return LoadWaitNs().exchange(wait); }
corekit::Duration ConfigPlugStartWait(corekit::Duration wait) { return StartWaitNs().exchange(wait); }
corekit::Duration ConfigPlugStopWait(corekit::Duration wait) { return StopWaitNs().exchange(wait); }
std::chrono::steady_clock::time_point PlugStopDeadline() { return afterNs(StopWaitNs()); }

PlgLoadResult PlgCheckReloadFromJSON(const wrapper::SuperValue& def) {
  return loadDefinition(def, afterNs(StartWaitNs()));
}

PlgLoadResult PlgCheckReloadFromJSONStr(std::string_view json) {
  auto [def, err] = wrapper::NewSVFromBufCache(json, true);
  if (err) return {nullptr, 503, err};
  return PlgCheckReloadFromJSON(def);
}

namespace {

// Loads every definition of an array or object in order: a refused one is
// reported and the walk goes on, so one bad definition does not keep the
// later ones from running. (definitions loaded without error, the first
// refused one's result, else the last one's.)
std::pair<int64_t, PlgLoadResult> LoadEach(const wrapper::SuperValue& list) {
  int64_t n = 0;
  PlgLoadResult last;
  PlgLoadResult refused;
  list.Range([&](std::string_view, const wrapper::SuperValue& def) {
    last = PlgCheckReloadFromJSON(def);
    if (!last.err) {
      n++;
      return true;
    }
    // Told by the load itself, and no refusal: the walk goes on.
    if (last.code == kPlugStartingCode) return true;
    LogTypef(kLogWarn, "plugs", "创建插件异常:%s, 配置:%s", last.err.Error(),
             corekit::ClipText(MaskSecrets(def).AsJSONBytes(false)));
    if (!refused.err) refused = last;
    return true;
  });
  if (refused.err) last = refused;
  last.obj = nullptr;
  return {n, last};
}

}  // namespace

PlgLoadResult ReloadPlgFromJSON(const wrapper::SuperValue& v) {
  if (!v || !v.Val()) return {};
  if (v.IsArray()) return LoadEach(v).second;
  return PlgCheckReloadFromJSON(v);
}

PlgListLoadResult ReloadPlgFromJSONList(const wrapper::SuperValue& v) {
  wrapper::SuperValue list = v.IsArray() ? v : v.ValueByName("list");
  if (!list || !list.Val()) return {0, 20000, corekit::NewError("无法找到列表")};
  auto [n, last] = LoadEach(list);
  return {n, last.code, last.err};
}

PlgListLoadResult ReloadPlugsJSONStr(std::string_view json) {
  auto [v, err] = wrapper::NewSVFromBufCache(json, true);
  if (err) return {0, 503, err};
  return ReloadPlgFromJSONList(v);
}

corekit::Error CheckReloadPlgFormFile(const std::string& file) {
  if (file.empty()) return corekit::NewError("没有指定配置文件");
  auto [v, err] = wrapper::NewSVFromFile(file);
  if (err) {
    LogTypef(kLogWarn, "STATE", "config file(%s) parse err:%s", file, err.Error());
    return err;
  }
  return ReloadPlgFromJSON(v.IsArray() ? v : v.ValueByName("list")).err;
}

namespace {

wrapper::SuperValue closeDef(const std::string& id, int8_t changedlst) {
  wrapper::SuperValue def = wrapper::NewSVObject();
  def.SetKeyValues("id", id, "type", "NONE", "changedlst", static_cast<int64_t>(changedlst));
  return def;
}

}  // namespace

void PlgLoadCloseConfEx(const std::string& id, int8_t changedlst) {
  PlgCheckReloadFromJSONStr(closeDef(id, changedlst).AsJSONBytesEx(false, false));
}

void ClosePlugsInTurn(const std::vector<std::string>& ids, int8_t changedlst,
                      std::chrono::steady_clock::time_point until) {
  // A close behind a load still going on waits for it: the ids with none
  // go first, in turn, so a stuck start never takes the time of the closes
  // that can run now; asked again after each wait, as starts end meanwhile.
  std::vector<std::string> left = ids;
  while (!left.empty()) {
    auto idle = std::stable_partition(left.begin(), left.end(), [](const std::string& id) { return !LoadRunsFor(id); });
    if (idle == left.begin()) ++idle;  // none: the first, behind its load
    for (auto it = left.begin(); it != idle; ++it) loadDefinition(closeDef(*it, changedlst), until);
    left.erase(left.begin(), idle);
  }
}

void DeferPlugs() { DeferPlugs(PlugStopDeadline()); }

void DeferPlugs(std::chrono::steady_clock::time_point until) {
  for (const std::any& v : PlugsGroup()->List()) {
    PlugEntryPtr e = EntryOf(v);
    if (!e) continue;
    utils::CallWithPanicHandler([&] {
      LoadLock lock(e->loadMu, std::defer_lock);
      if (!lock.try_lock_until(until)) return;
      if (!IsCurrentEntry(e->GetId(), e)) return;
      closePlugObject(e);
      e->Publish(nullptr, e->PlugType());
      PlugsGroup()->Remove(e->GetId());
    });
  }
}

}  // namespace plgbase
