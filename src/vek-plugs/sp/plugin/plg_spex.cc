/*
 * Lets callers subscribe and publish through the plugin to a stream object that the configuration
 * can replace. Sub() records each subscription in topicMap; a change of settings runs unSubAll()
 * on the old object and subAll() on the new one, which replays those records. bindMu makes
 * binding, Sub(), Unsub() and Close() take turns and is taken before mu, which guards the fields
 * for short copies. Pub() uses mu alone, so a delivery may publish while an unbinding that holds
 * bindMu waits for it.
 */
#include "vek-plugs/sp/plugin/plg_spex.h"

#include <vector>

#include "hux/plg/plgbase/plug_create.h"
#include "vek-plugs/sp/sputils/conf_map.h"
#include "vek-plugs/sp/sputils/node_failures.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace plugin {
namespace {

corekit::ObjectPtr objectOf(const corekit::ObjectInnerRefPtr& ref) {
  if (!ref) return nullptr;
  std::any inner = ref->GetObject();
  // The cast matches the exact stored type, so a reference holding something else gives null like
  // an empty one, and the callers' casts on it then find no interface.
  const auto* p = std::any_cast<corekit::ObjectPtr>(&inner);
  return p ? *p : nullptr;
}

}  // namespace

bool PlgSPEx::spsubrecord::onRecvAdapter(const std::string& sid, const std::string& t,
                                         const corekit::Args& args) const {
  const std::any* payload = DataPayload(args);
  return payload && fn(sid, t, corekit::Args{*payload});
}

std::pair<corekit::ObjectInnerRefPtr, corekit::ObjectPtr> PlgSPEx::bound() const {
  std::lock_guard lock(mu);
  return {objectRef, objectOf(objectRef)};
}

void PlgSPEx::subscribe(subpub::ISub& sub, const RecordPtr& rec) {
  sub.Sub(rec->id, rec->topic, [rec](const std::string& sid, const std::string& t, const corekit::Args& args) {
    return rec->onRecvAdapter(sid, t, args);
  });
}

corekit::Error PlgSPEx::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  BeginConf();
  const corekit::StrMap settings = sputils::SV2ConfMap(conf.ValueByName("connconf"));
  const std::string text = settings.URLFormEncode();
  corekit::Error failed;
  {
    std::lock_guard bind(bindMu);
    bool changed;
    {
      std::lock_guard lock(mu);
      changed = text != connconf;
    }
    if (changed) {
      unSubAll();
      {
        std::lock_guard lock(mu);
        // Kept even if creation fails below, so loading the same text again does not retry.
        connconf = text;
      }
      auto [ref, err] = sputils::CheckCreateSPObjRef(settings);
      if (err) {
        LogWarnMessage(2, "创建SPObject异常:%s", err.Error());
        // An emptied "connconf" asks for nothing: only unbinding.
        if (!settings.empty()) failed = err;
      } else {
        const corekit::ObjectPtr obj = objectOf(ref);
        if (auto* users = dynamic_cast<sputils::UserListener*>(obj.get())) users->UserBound(GetPlugID(), GetPlugID());
        if (auto* sub = dynamic_cast<subpub::ISub*>(obj.get())) {
          // Watched before CheckStart(), so a failure raised while the object starts is heard.
          std::string watch = sputils::WatchNodeFailures(*sub, GetPlugID(), GetPlugID(), settings.StringByName("conntype", ""));
          std::lock_guard lock(mu);
          failureWatch = std::move(watch);
        }
        ref->CheckStart();
        subAll(ref);
      }
    }
  }
  EndConf(conf);
  return failed;
}

// Callers hold bindMu. topicMap keeps its entries for the next object, while objectRef is cleared
// first, so Pub() returns -1 from here until subAll() ends.
void PlgSPEx::unSubAll() {
  corekit::ObjectInnerRefPtr ref;
  std::vector<RecordPtr> records;
  std::string watch;
  {
    std::lock_guard lock(mu);
    ref = std::exchange(objectRef, nullptr);
    watch = std::exchange(failureWatch, {});
    for (const auto& [key, rec] : topicMap) records.push_back(rec);
  }
  if (!ref) return;
  // Outside mu: Unsub waits for deliveries under way, which may publish.
  const corekit::ObjectPtr obj = objectOf(ref);
  if (auto* unsub = dynamic_cast<subpub::IUnsub*>(obj.get())) {
    for (const RecordPtr& rec : records) unsub->Unsub(rec->id, rec->topic);
    if (!watch.empty()) unsub->Unsub(watch, sputils::kTopicNotify);
  }
  if (auto* users = dynamic_cast<sputils::UserListener*>(obj.get())) users->UserGone(GetPlugID());
  ref->ReleaseRef();
}

void PlgSPEx::subAll(corekit::ObjectInnerRefPtr ref) {
  std::vector<RecordPtr> records;
  {
    std::lock_guard lock(mu);
    for (const auto& [key, rec] : topicMap) records.push_back(rec);
  }
  if (auto* sub = dynamic_cast<subpub::ISub*>(objectOf(ref).get())) {
    for (const RecordPtr& rec : records) subscribe(*sub, rec);
  }
  std::lock_guard lock(mu);
  objectRef = std::move(ref);
}

// With nothing bound, or an object without ISub, the call is dropped and not recorded, so a later
// binding does not bring it back.
void PlgSPEx::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  std::lock_guard bind(bindMu);
  auto [ref, obj] = bound();
  auto* sub = dynamic_cast<subpub::ISub*>(obj.get());
  if (!sub) return;
  auto rec = std::make_shared<const spsubrecord>(spsubrecord{id, topic, std::move(fn)});
  subscribe(*sub, rec);
  std::lock_guard lock(mu);
  // Topic T with id a is stored as T-a; the same pair again replaces the record.
  topicMap[topic + "-" + id] = rec;
}

bool PlgSPEx::Unsub(const std::string& id, const std::string& topic) {
  std::lock_guard bind(bindMu);
  auto [ref, obj] = bound();
  auto* unsub = dynamic_cast<subpub::IUnsub*>(obj.get());
  if (!unsub) return false;
  {
    std::lock_guard lock(mu);
    topicMap.erase(topic + "-" + id);
  }
  return unsub->Unsub(id, topic);
}

// -1 means no object is bound, and an object without IPub gives 0; otherwise the object's own
// result is returned.
int64_t PlgSPEx::Pub(const std::string& topic, int64_t max, const corekit::Args& args) {
  auto [ref, obj] = bound();
  if (!ref) return -1;
  auto* pub = dynamic_cast<subpub::IPub*>(obj.get());
  return pub ? pub->Pub(topic, max, args) : 0;
}

corekit::Error PlgSPEx::Close() {
  {
    std::lock_guard bind(bindMu);
    unSubAll();
  }
  EndClose();
  return {};
}

std::pair<std::any, corekit::Error> CreateSPExPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgSPEx>(args);
}

}  // namespace plugin
