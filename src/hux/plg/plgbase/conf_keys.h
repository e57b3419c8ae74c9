// Settings a plugin is given but never reads ("adr" for "addr"): a load
// configures the plugin with its settings watched (key_record.h), then
// names each member it did not ask for in one warning with the plugin id,
// also on the plugin's message page ("status?type=98") when it keeps one:
// the list its status interface answers, else the one the finder of the
// package serving the other pages finds.
// Members of nested settings objects (a group in a list, an entry of a
// group) are named the same way, with their place: "未知的配置项:<place>.<key>",
// the place as "bypass[g1].list[m1]". The keys each type asked for, with
// their defaults, are gathered per type for the process's life, members
// of nested objects by their shape ("bypass[].list[].connstr"). Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/strmap_reads.h"
#include "hux/MyProj/wrapper/key_record.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/cycle_list.h"

namespace plgbase {

using ConfigureFn = std::function<corekit::Error()>;
// The message list a plugin's message page shows, kept by the plugin; null
// when it has none.
using MessagePageFinder = std::function<utils::SyncCycleList*(corekit::Object* obj)>;

// Replaces the finder for plugins the status interface does not answer.
void SetMessagePageFinder(MessagePageFinder find);

// The plugin's message list as the report of unknown keys finds it (the
// status interface's, else the finder's, held with obj); null when it has
// none. Calls the plugin's status interface: never while holding a lock
// the plugin may wait for.
std::shared_ptr<utils::SyncCycleList> PlugMessagePage(const corekit::ObjectPtr& obj);

// configure() with conf watched, then the report; configure's result.
corekit::Error ConfigureWatched(const std::string& id, const std::string& type, corekit::Object* obj,
                                const wrapper::SuperValue& conf, const ConfigureFn& configure);

// What the plugins of the type asked for so far, in the order first asked.
std::vector<wrapper::AskedKey> KeysReadByType(const std::string& type);

// Names the keys, under place, with the plugin whose configuration runs on
// this thread, as NestedKeys does (nothing outside a load): for settings
// that are no settings object, such as a connection text.
void NameUnknownKeys(const std::string& place, const std::vector<std::string>& keys);
// The same for a text a plugin binds on its own later (a rover's upstream
// node, made at its first position): outside a load, each key is named once
// for the plugin of the id, in the log and on its message page.
void NameUnknownKeysOf(const std::string& plugId, const std::string& place, const std::vector<std::string>& keys);

// Watches the reads of a nested settings object while it lives; at its
// end, every member of obj that was not read is named, under its place,
// with the plugin whose configuration runs on this thread (nothing
// outside a load), and what was read is gathered for the plugin's type.
// obj is the member `name` of the enclosing object (the settings, or the
// object of the NestedKeys living around this one on the thread), or,
// given an id, the element of that id in the list `name`. Keys in `read`
// were read before the watch began. Only on the thread that reads the
// object; nest them as the objects nest.
class NestedKeys {
 public:
  NestedKeys(const wrapper::SuperValue& obj, const std::string& name);
  NestedKeys(const wrapper::SuperValue& obj, const std::string& name, const std::string& id,
             const std::vector<std::string>& read);
  ~NestedKeys();
  NestedKeys(const NestedKeys&) = delete;
  NestedKeys& operator=(const NestedKeys&) = delete;

 private:
  // at and shapeAt follow name in the place and in the shape.
  NestedKeys(const wrapper::SuperValue& obj, const std::string& name, const std::string& at, const char* shapeAt,
             const std::vector<std::string>& read);

  wrapper::SuperValue obj_;
  std::string place_;  // "bypass[g1].list[m1]"
  std::string shape_;  // "bypass[].list[]"
  wrapper::KeyRecord rec_;
  std::optional<wrapper::KeyWatch> watch_;
};

// Watches the keys taken of a setting text in URL form ("type=vek&km=5")
// while it lives; at its end, the keys of the text that no reader on this
// thread took are named under place ("cellConfig.kms"), with the plugin
// whose configuration runs on this thread (nothing outside a load). Only
// for a text whose reader takes every key it knows before the end, on
// this thread.
class UrlFormKeys {
 public:
  UrlFormKeys(std::string place, const corekit::StrMap& text);
  ~UrlFormKeys();
  UrlFormKeys(const UrlFormKeys&) = delete;
  UrlFormKeys& operator=(const UrlFormKeys&) = delete;

 private:
  std::string place_;
  std::vector<std::string> given_;
  corekit::StrMapReads reads_;
};

}  // namespace plgbase
