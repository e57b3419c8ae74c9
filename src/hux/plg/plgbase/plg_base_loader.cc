#include "hux/plg/plgbase/plg_base_loader.h"

#include <mutex>
#include <vector>

#include "corekit/clip_text.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time.h"
#include "hux/goutils/utils/json_builder.h"
#include "hux/plg/plgbase/plug_list_rules.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgbase/secret_mask.h"

namespace plgbase {

struct PlgBaseLoader::plugItem {
  plugItem(std::string id, uint64_t createidx) : id(std::move(id)), createidx(createidx) {}

  const std::string id;
  const uint64_t createidx;
  mutable std::mutex mu;
  int8_t loadflag = 0;    // guarded by mu
  std::string confstr;    // guarded by mu
  int8_t changedlst = 1;  // guarded by mu
  corekit::Time uptime;   // guarded by mu
};

namespace {

template <class Item>
std::shared_ptr<Item> ItemOf(const std::any& v) {
  const auto* p = std::any_cast<std::shared_ptr<Item>>(&v);
  return p ? *p : nullptr;
}

void Report(const PlgBaseLoader::ErrFunc& onErr, const corekit::Error& err) {
  if (onErr) onErr(err);
}

}  // namespace

void PlgBaseLoader::BeginUpdate() { updateflag.fetch_add(1); }

int64_t PlgBaseLoader::EndUpdate() {
  // An unmatched EndUpdate must not leave the count below zero, or no
  // later update could ever mark a plugin.
  int32_t open = updateflag.load();
  do {
    if (open <= 0) return 0;
  } while (!updateflag.compare_exchange_weak(open, open - 1));
  return open == 1 ? checkClosePlug(false) : 0;
}

PlgBaseLoader::ItemPtr PlgBaseLoader::checkGetItem(const std::string& id) {
  auto [v, existed] = lstPlg.LoadOrStoreFunc2(
      id, [&] { return std::any(std::make_shared<plugItem>(id, createidx.fetch_add(1) + 1)); }, nullptr);
  return ItemOf<plugItem>(v);
}

std::pair<bool, bool> PlgBaseLoader::loadOne(const std::string& text, const ErrFunc& onErr) {
  const std::string replaced = innerReplacePlaceholder(text);
  auto [def, perr] = wrapper::NewSVFromBufCache(replaced, true);
  if (perr || !def) {
    Report(onErr, corekit::Errorf("解析插件异常:%s\r\n%s", perr ? perr.Error() : std::string(), replaced));
    return {false, false};
  }
  const std::string id = def.StringByName("id", "");
  const std::string type = def.StringByName("type", "");
  if (id.empty() || type.empty()) {
    def.Clear();
    return {false, false};
  }
  ItemPtr item = checkGetItem(id);
  std::string last;
  {
    std::lock_guard lock(item->mu);
    last = item->confstr;
  }
  const bool handOver = NeedHandOver(last, replaced, id, type);
  if (handOver) {
    const auto changedlst = static_cast<int8_t>(def.AsInt64("changedlst", 1));
    PlgLoadResult r = PlgCheckReloadFromJSON(def);
    // The error text usually ends in a log: the definition goes masked.
    if (r.err) {
      Report(onErr, corekit::Errorf("加载插件异常:%s\r\n%s", r.err.Error(), corekit::ClipText(MaskSecrets(def).AsJSONBytesEx(false, true))));
    }
    std::lock_guard lock(item->mu);
    item->changedlst = changedlst;
    item->confstr = replaced;
    item->uptime = corekit::Now();
  }
  // Loads under nested updates leave no mark: only a single open update
  // decides what stays.
  if (updateflag.load() == 1) {
    std::lock_guard lock(item->mu);
    item->loadflag = 1;
  }
  def.Clear();
  return {true, handOver};
}

std::pair<int64_t, int64_t> PlgBaseLoader::Reload(const wrapper::SuperValue& list, const ErrFunc& onErr) {
  if (!list || !list.Val()) return {0, 0};
  wrapper::SuperValue defs = list;
  if (!defs.IsArray()) {
    if (wrapper::SuperValue inner = defs.ValueByName("list"); inner && inner.Val()) defs = inner;
  }
  int64_t valid = 0, updated = 0;
  auto each = [&](const wrapper::SuperValue& def) {
    if (PlugDisabled(def)) return;
    auto [ok, handed] = loadOne(PlugDefText(def), onErr);
    valid += ok;
    updated += handed;
  };
  if (defs.IsArray()) {
    for (int64_t i = 0; i < defs.Length(); i++) each(defs.ValueByIndex(i));
  } else {
    each(defs);
  }
  return {valid, updated};
}

std::tuple<int64_t, int64_t, int64_t> PlgBaseLoader::ReloadAll(const wrapper::SuperValue& list, const ErrFunc& onErr) {
  BeginUpdate();
  std::pair<int64_t, int64_t> r;
  try {
    r = Reload(list, onErr);
  } catch (...) {
    EndUpdate();
    throw;
  }
  return {r.first, r.second, EndUpdate()};
}

std::pair<int64_t, int64_t> PlgBaseLoader::ReloadJSONStr(std::string_view json, const ErrFunc& onErr) {
  auto [v, err] = wrapper::NewSVFromBuf(json);
  if (err) {
    Report(onErr, corekit::Errorf("非法的插件配置格式 %s, \n%s", std::string(json), err.Error()));
    return {0, 0};
  }
  return Reload(v, onErr);
}

std::pair<corekit::ObjectPtr, corekit::Error> PlgBaseLoader::CheckLoadPluginConfig(const std::string& id,
                                                                                   const std::string& type,
                                                                                   const std::string& conf) {
  // Ids and types are written as JSON texts, whatever they hold.
  const std::string text = "{\"id\":" + utils::ToJSONValString(id) + ",\"type\":" + utils::ToJSONValString(type) +
                           ",\"conf\":" + (conf.empty() ? std::string("{}") : conf) + "}";
  corekit::Error last;
  ReloadJSONStr(text, [&last](const corekit::Error& err) { last = err; });
  if (last) return {nullptr, last};
  return {FindPlug(id), {}};
}

std::pair<corekit::ObjectPtr, corekit::Error> PlgBaseLoader::CheckLoadPlugin(const std::string& id,
                                                                             const std::string& type,
                                                                             const corekit::Args& kvs) {
  if (kvs.size() % 2 != 0) return {nullptr, corekit::NewError("kv Pairs 长度必须是双数")};
  return CheckLoadPluginConfig(id, type, utils::BuildJSONString(kvs));
}

int64_t PlgBaseLoader::checkClosePlug(bool all) {
  std::vector<ItemPtr> items;
  lstPlg.ListRangeV2(
      nullptr,
      [](const std::any&, const std::any& a, const std::any&, const std::any& b) {
        return ItemOf<plugItem>(a)->createidx > ItemOf<plugItem>(b)->createidx;
      },
      [&items](const std::any&, const std::any& v) {
        items.push_back(ItemOf<plugItem>(v));
        return true;
      });
  int64_t closed = 0;
  for (const ItemPtr& item : items) {
    int8_t changedlst = 1;
    {
      std::lock_guard lock(item->mu);
      if (!all && item->loadflag != 0) {
        item->loadflag = 0;
        continue;
      }
      changedlst = item->changedlst;
    }
    lstPlg.Remove(item->id);
    PlgLoadCloseConfEx(item->id, changedlst);
    closed++;
  }
  return closed;
}

bool PlgBaseLoader::LoadPlugCloseConf(const std::string& id) {
  auto [v, held] = lstPlg.LoadAndDelete(id);
  ItemPtr item = ItemOf<plugItem>(v);
  if (!held || !item) return false;
  int8_t changedlst = 1;
  {
    std::lock_guard lock(item->mu);
    changedlst = item->changedlst;
  }
  PlgLoadCloseConfEx(id, changedlst);
  return true;
}

std::string PlgBaseLoader::DumpPlugsConfig() const {
  std::string out = "[";
  bool first = true;
  lstPlg.ListRangeV2(
      nullptr,
      [](const std::any&, const std::any& a, const std::any&, const std::any& b) {
        return ItemOf<plugItem>(a)->createidx < ItemOf<plugItem>(b)->createidx;
      },
      [&](const std::any&, const std::any& v) {
        ItemPtr item = ItemOf<plugItem>(v);
        std::lock_guard lock(item->mu);
        if (!first) out += ",\n";
        first = false;
        out += item->confstr;
        return true;
      });
  return out + "]";
}

void PlgBaseLoader::CloseAll() { checkClosePlug(true); }

corekit::Error PlgBaseLoader::Close() {
  CloseAll();
  return {};
}

}  // namespace plgbase
