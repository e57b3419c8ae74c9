// PlgBaseLoader: plugin definitions loaded from code by a component that
// owns the plugins it loads. Definitions pass the list rules of
// plug_list_rules.h and reach the registry only when their text changed
// (or their plugin went); errors go to the caller's callback instead of a
// log. Which plugins to close is decided by updates: a plugin loaded while
// exactly one update is open is marked, and when the outermost update
// ends every unmarked plugin of the loader is closed, newest first.
//
// Loads and closes through one loader are serialised by its user; the
// counters are atomic, the item map is concurrent, and DumpPlugsConfig may
// run on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/sync_map.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

class PlgBaseLoader : public corekit::Object, public corekit::Closer {
 public:
  // Receives each error of a load; optional wherever it is taken.
  using ErrFunc = std::function<void(const corekit::Error& err)>;

  PlgBaseLoader() = default;
  PlgBaseLoader(const PlgBaseLoader&) = delete;
  PlgBaseLoader& operator=(const PlgBaseLoader&) = delete;

  void BeginUpdate();
  // When this ends the outermost open update: closes the unmarked plugins
  // and returns how many; otherwise 0.
  int64_t EndUpdate();
  // An array of definitions, else the member "list", else the value as one
  // definition. (valid, handed over).
  std::pair<int64_t, int64_t> Reload(const wrapper::SuperValue& list, const ErrFunc& onErr = {});
  // BeginUpdate, Reload, EndUpdate. (valid, handed over, closed).
  std::tuple<int64_t, int64_t, int64_t> ReloadAll(const wrapper::SuperValue& list, const ErrFunc& onErr = {});
  // Reload of the parsed text; a text that does not parse reports
  // "非法的插件配置格式 %s, \n%s" and loads nothing.
  std::pair<int64_t, int64_t> ReloadJSONStr(std::string_view json, const ErrFunc& onErr = {});
  // Loads {"id": id, "type": type, "conf": conf ("{}" when empty)}. id and
  // type go into the text unescaped: callers pass plain identifiers. The
  // registry's plugin of the id, or the last error reported.
  std::pair<corekit::ObjectPtr, corekit::Error> CheckLoadPluginConfig(const std::string& id, const std::string& type,
                                                                      const std::string& conf);
  // The configuration made of key/value pairs (non-text keys skipped).
  std::pair<corekit::ObjectPtr, corekit::Error> CheckLoadPlugin(const std::string& id, const std::string& type,
                                                                const corekit::Args& kvs);
  // Closes the plugin of the id when this loader holds it.
  bool LoadPlugCloseConf(const std::string& id);
  // "[" + the held definition texts, oldest first, joined by ",\n" + "]".
  std::string DumpPlugsConfig() const;
  // Closes every plugin the loader holds, newest first.
  void CloseAll();
  corekit::Error Close() override;

 private:
  struct plugItem;
  using ItemPtr = std::shared_ptr<plugItem>;

  // Loads one definition text; (counted as valid, handed over).
  std::pair<bool, bool> loadOne(const std::string& text, const ErrFunc& onErr);
  ItemPtr checkGetItem(const std::string& id);
  int64_t checkClosePlug(bool all);

  std::atomic<uint64_t> createidx{0};
  std::atomic<int32_t> updateflag{0};
  corekit::SyncMap lstPlg;  // plugin id -> ItemPtr
};

}  // namespace plgbase
