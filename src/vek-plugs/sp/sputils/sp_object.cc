#include "vek-plugs/sp/sputils/sp_object.h"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "corekit/url_form.h"
#include "hux/plg/plgbase/settings_decl.h"

namespace sputils {

const char* const kTopicData = "DATA";
const char* const kTopicNotify = "evt/notify";
const char* const kTopicNotifyExt = "evt/notifyext";
const char* const kTopicExchange = "evt/exchange";

namespace {

const corekit::StrMap* ConfMapOf(const std::any& arg) {
  if (const auto* m = std::any_cast<corekit::StrMap>(&arg)) return m;
  if (const auto* p = std::any_cast<corekit::StrMap*>(&arg)) return *p;
  if (const auto* p = std::any_cast<const corekit::StrMap*>(&arg)) return *p;
  return nullptr;
}

bool Selected(const std::string& key, const std::vector<std::string>& names,
              const std::vector<std::string>& prefixes) {
  for (const std::string& n : names) {
    if (key == n) return true;
  }
  for (const std::string& p : prefixes) {
    if (key.starts_with(p)) return true;
  }
  return false;
}

// The type names registered, with what their keys take; for the process's life.
struct TakenKeys {
  std::mutex mu;
  std::map<std::string, std::function<bool(const std::string&)>> byType;  // guarded by mu
};

TakenKeys& Taken() {
  static TakenKeys* t = new TakenKeys();
  return *t;
}

}  // namespace

ConnKeyFunc ListedKeys(corekit::StrMap::KeyList keys) {
  return {[keys](const corekit::StrMap& conf) { return conf.URLFormEncodeKeylst(keys); },
          [keys](const std::string& k) { return Selected(k, keys, {}); }};
}

ConnKeyFunc WholeMap() {
  return {[](const corekit::StrMap& conf) { return conf.URLFormEncode(); }, [](const std::string&) { return true; }};
}

ConnKeyFunc FilteredMap(std::vector<std::string> names, std::vector<std::string> prefixes) {
  auto takes = [names, prefixes](const std::string& k) { return Selected(k, names, prefixes); };
  return {[names = std::move(names), prefixes = std::move(prefixes)](const corekit::StrMap& conf) {
            return conf.SortRangeEncodeEx("=", "&", [&](const std::string& k, const std::string& v) {
              return std::make_tuple(corekit::QueryEscape(k), corekit::QueryEscape(v), Selected(k, names, prefixes));
            });
          },
          std::move(takes)};
}

bool TypeTakesKey(const std::string& type, const std::string& key) {
  TakenKeys& t = Taken();
  std::lock_guard lock(t.mu);
  auto it = t.byType.find(type);
  return it != t.byType.end() && it->second(key);
}

corekit::Error RegisterSpType(const std::vector<std::string>& names, const std::vector<std::string>& textKeys,
                              ConnKeyFunc key, corekit::NewConnectObjectFunc newfunc) {
  {
    TakenKeys& t = Taken();
    std::lock_guard lock(t.mu);
    for (const std::string& name : names) t.byType[name] = key.takes;
  }
  // Lives as long as the factory entry that holds it: the whole process.
  auto storage = corekit::NewConnectObjectRefStorage(std::move(newfunc));
  factory::t_createfun create = [storage, key = std::move(key)](const corekit::Args& args)
      -> std::pair<std::any, corekit::Error> {
    const corekit::StrMap* conf = args.empty() ? nullptr : ConfMapOf(args[0]);
    if (!conf) return {std::any(), corekit::NewError("无效的参数")};
    return {corekit::ObjectPtr(storage->CheckGetRef(key(*conf))), {}};
  };
  corekit::Error first;
  for (const std::string& name : names) {
    corekit::Error err = factory::RegisterCreateFunc(name, create);
    if (err && !first) first = err;
    if (!err) plgbase::DeclareNodeKeys(name, textKeys);
    // The same shared objects serve the host's subscriber and publisher
    // nodes ("plgs.subpubnode"), which make them as "subnode.<conntype>".
    if (name.starts_with("sp.") && !err) factory::RegisterCreateFunc("subnode." + name.substr(3), create);
  }
  return first;
}

std::pair<corekit::ObjectInnerRefPtr, corekit::Error> CheckCreateSPObjRef(const corekit::StrMap& conf) {
  const std::string type = "sp." + conf.StringByName("conntype", "");
  auto [obj, err] = factory::CreateInstance(type, {conf});
  if (err) return {nullptr, err};
  corekit::ObjectInnerRefPtr ref;
  if (const auto* p = std::any_cast<corekit::ObjectPtr>(&obj)) {
    ref = std::dynamic_pointer_cast<corekit::ObjectInnerRef>(*p);
  } else if (const auto* r = std::any_cast<corekit::ObjectInnerRefPtr>(&obj)) {
    ref = *r;
  }
  if (!ref) return {nullptr, corekit::Errorf("%s不是corekit.ObjectInnerRef对象", type)};
  return {ref, {}};
}

}  // namespace sputils
