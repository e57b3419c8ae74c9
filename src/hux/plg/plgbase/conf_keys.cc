/*
 * Runs a plugin's configuration while recording the keys it reads, then reports the given keys
 * that its type does not declare. Reports from connection texts bound during the load are
 * collected on a per-thread stack and merged into the same warnings; those arriving outside a load
 * are reported at once, limited by a process-wide set. The catalogue's lock covers its own data
 * only and is released before plugin code, the finder or the log is called.
 */
#include "hux/plg/plgbase/conf_keys.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "corekit/format.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_log.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgbase/settings_decl.h"

namespace plgbase {
namespace {

struct TypeKeys {
  std::mutex mu;
  std::map<std::string, wrapper::KeyRecord> byType;  // guarded by mu
  MessagePageFinder finder;                          // guarded by mu
  std::set<std::string> namedLater;                  // guarded by mu: "id\nplace.key" named outside a load
};

TypeKeys& Catalogue() {
  static TypeKeys* k = new TypeKeys();  // outlives plugins closed at exit
  return *k;
}

void Gather(const std::string& type, const wrapper::KeyRecord& rec) {
  TypeKeys& c = Catalogue();
  std::lock_guard<std::mutex> l(c.mu);
  wrapper::KeyRecord& all = c.byType[type];
  // Asked is called for every key of every load, so the type's record grows into the union of what
  // its plugins read.
  for (const wrapper::AskedKey& k : rec.Keys()) all.Asked(k.key, k.kind, k.def);
}

// The plugin's message history, when its message page answers with one.
std::shared_ptr<utils::SyncCycleList> MessagesOf(corekit::Object* obj) {
  auto* sr = dynamic_cast<IStatusRequest*>(obj);
  if (sr == nullptr) return nullptr;
  wrapper::SuperValue q = wrapper::NewSVObject();
  q.SetKeyInt("type", 98);
  std::any res = sr->DoStatusRequestRequest(corekit::MakeArgs(q));
  // An answer of another type, or an empty one, gives null here, and the caller goes on to the
  // finder.
  const auto* list = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(&res);
  return list ? *list : nullptr;
}

// The loads running on this thread, innermost last: what texts bound
// meanwhile report goes to the innermost.
struct Load {
  std::vector<std::string> unknown;  // with their places
};

// One stack per thread, so it needs no lock, and loads running in parallel do not receive each
// other's keys.
std::vector<Load*>& Loads() {
  thread_local std::vector<Load*> loads;
  return loads;
}

utils::SyncCycleList* FoundPage(corekit::Object* obj) {
  MessagePageFinder find;
  {
    TypeKeys& c = Catalogue();
    std::lock_guard<std::mutex> l(c.mu);
    // Copied out so that the finder runs without the lock; it could otherwise deadlock by calling
    // back into this catalogue.
    find = c.finder;
  }
  return find ? find(obj) : nullptr;
}

}  // namespace

corekit::Error ConfigureWatched(const std::string& id, const std::string& type, corekit::Object* obj,
                                const wrapper::SuperValue& conf, const ConfigureFn& configure) {
  wrapper::KeyRecord rec;
  corekit::Error err;
  Load load;
  {
    // Popped by a destructor, so the stack keeps no pointer to the dead Load when configure
    // throws.
    struct Running {
      explicit Running(Load* l) { Loads().push_back(l); }
      ~Running() { Loads().pop_back(); }
    } running(&load);
    wrapper::KeyWatch watch(conf, rec);
    err = configure();
  }
  // The watch has ended with the block above, so reads of conf made by the check below do not
  // count as the plugin's own. Keys are gathered even when configure returned an error.
  Gather(type, rec);
  std::vector<std::string> nodeKeys;
  std::vector<std::string> unknown = UndeclaredKeys(type, conf, &nodeKeys);
  // A text of the conf that a handle bound names its keys again.
  for (const std::string& k : load.unknown) {
    // nodeKeys holds the node-type names of keys already reported under their setting. With
    // "subconf.adr" in unknown, the handle's "sp.test.outer.adr" is dropped here, while a key from
    // a text of no setting is kept.
    if (std::find(nodeKeys.begin(), nodeKeys.end(), k) == nodeKeys.end()) unknown.push_back(k);
  }
  if (unknown.empty()) return err;
  const std::shared_ptr<utils::SyncCycleList> answered = MessagesOf(obj);
  // The answered pointer stays in scope for the loop below, because messages is only a raw view of
  // that list.
  utils::SyncCycleList* messages = answered ? answered.get() : FoundPage(obj);
  for (const std::string& key : unknown) {
    const std::string text = corekit::Sprintf("[%s]未知的配置项:%s, %s类型的插件不读取它", id, key, type);
    if (messages) messages->LogMsg("%s", text);
    LogTypeText(kLogWarn, "STATE", text);
  }
  // Unknown keys cause warnings only; the result is configure's own, whatever was named.
  return err;
}

void NameUnknownKeys(const std::string& place, const std::vector<std::string>& keys) {
  if (Loads().empty()) return;
  for (const std::string& k : keys) Loads().back()->unknown.push_back(place + "." + k);
}

void NameUnknownKeysOf(const std::string& plugId, const std::string& place, const std::vector<std::string>& keys) {
  // Inside a load the keys go to the load running on this thread and plugId is not used;
  // ConfigureWatched reports them with its own id.
  if (!Loads().empty()) {
    NameUnknownKeys(place, keys);
    return;
  }
  // Texts made per rover name the same keys again and again: once each.
  constexpr size_t kNamedMax = 4096;
  std::vector<std::string> fresh;
  {
    TypeKeys& c = Catalogue();
    std::lock_guard<std::mutex> l(c.mu);
    for (const std::string& k : keys) {
      // At 4096 remembered names nothing further is reported on this path. Entries are not
      // removed, so a key reported before a reload of the plugin is not reported again after it.
      if (c.namedLater.size() >= kNamedMax) break;
      if (c.namedLater.insert(plugId + "\n" + place + "." + k).second) fresh.push_back(k);
    }
  }
  if (fresh.empty()) return;
  // The lookups and the status request come after the lock is released and only when something new
  // is to be said.
  const corekit::ObjectPtr obj = FindPlug(plugId);
  const std::string type = FindPlugType(plugId);
  const std::shared_ptr<utils::SyncCycleList> messages = PlugMessagePage(obj);
  for (const std::string& k : fresh) {
    const std::string text =
        corekit::Sprintf("[%s]未知的配置项:%s.%s, %s类型的插件不读取它", plugId, place, k, type);
    if (messages) messages->LogMsg("%s", text);
    LogTypeText(kLogWarn, "STATE", text);
  }
}

UrlFormKeys::UrlFormKeys(std::string place, const corekit::StrMap& text) : place_(std::move(place)) {
  for (const auto& [key, value] : text) given_.push_back(key);
  // Sorting fixes the order of the warnings: "typ=vek&kms=5" reports kms before typ.
  std::sort(given_.begin(), given_.end());
}

// With "type=vek&kms=5" and a reader that asks for type and km, kms is left over and named. The
// members are still alive in this body, so reads_ can be consulted.
UrlFormKeys::~UrlFormKeys() {
  std::vector<std::string> unknown;
  for (const std::string& k : given_) {
    if (std::find(reads_.Keys().begin(), reads_.Keys().end(), k) == reads_.Keys().end()) unknown.push_back(k);
  }
  NameUnknownKeys(place_, unknown);
}

std::shared_ptr<utils::SyncCycleList> PlugMessagePage(const corekit::ObjectPtr& obj) {
  if (!obj) return nullptr;
  if (auto answered = MessagesOf(obj.get())) return answered;
  utils::SyncCycleList* found = FoundPage(obj.get());
  // The pointer shares ownership with the plugin, not the list: the plugin owns the list and must
  // stay alive as long as the caller uses it.
  return found ? std::shared_ptr<utils::SyncCycleList>(obj, found) : nullptr;
}

void SetMessagePageFinder(MessagePageFinder find) {
  TypeKeys& c = Catalogue();
  std::lock_guard<std::mutex> l(c.mu);
  c.finder = std::move(find);
}

std::vector<wrapper::AskedKey> KeysReadByType(const std::string& type) {
  TypeKeys& c = Catalogue();
  std::lock_guard<std::mutex> l(c.mu);
  auto it = c.byType.find(type);
  // Returns a copy made under the lock, so later loads of the type do not change it.
  return it == c.byType.end() ? std::vector<wrapper::AskedKey>() : it->second.Keys();
}

}  // namespace plgbase
