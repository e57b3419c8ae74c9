// Settings a plugin is given that its type does not declare ("adr" for
// "addr", settings_decl.h): a load configures the plugin, then names each
// such key in one warning with the plugin id, also on the plugin's message
// page ("status?type=98") when it keeps one: the list its status interface
// answers, else the one the finder of the package serving the other pages
// finds. Keys of nested objects are named with their place:
// "未知的配置项:<place>.<key>", the place as "bypass[g1].list[m1]". While
// it configures, the keys the plugin reads are watched (key_record.h) and
// gathered per type with their kinds and defaults for the process's life,
// so that a declaration can be checked against the code. Thread-safe.
#pragma once

#include <functional>
#include <memory>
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

// configure() with conf watched, then the report of the keys undeclared
// and of those texts bound meanwhile named; configure's result.
corekit::Error ConfigureWatched(const std::string& id, const std::string& type, corekit::Object* obj,
                                const wrapper::SuperValue& conf, const ConfigureFn& configure);

// What the plugins of the type asked for so far, in the order first asked.
std::vector<wrapper::AskedKey> KeysReadByType(const std::string& type);

// Names the keys, under place, with the plugin whose configuration runs on
// this thread (nothing outside a load): for the keys of a connection
// text, which its node type knows.
void NameUnknownKeys(const std::string& place, const std::vector<std::string>& keys);
// The same for a text a plugin binds on its own later (a rover's upstream
// node, made at its first position): outside a load, each key is named once
// for the plugin of the id, in the log and on its message page.
void NameUnknownKeysOf(const std::string& plugId, const std::string& place, const std::vector<std::string>& keys);

// Watches the keys taken of a setting text in URL form whose keys depend
// on a type it names ("type=vek&km=5") while it lives; at its end, the keys of the text that no reader on this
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
