// Loading plugin definitions into the registry (registry.h):
//   {"id": text, "type": text (else the text at "conf.type"),
//    "changedlst": 1 (default; 0 keeps the load out of the change history),
//    "conf": the plugin's configuration}
// A load creates the plugin of an id (the creation function gets the id),
// reconfigures it in place (same type), replaces it (another type) or
// closes it ("NONE" or empty type). Events on the process wildcard hub:
// "plug/changed" (object, id) after each successful configuration,
// "plug/beforeRelease" (id, object) and "plug/release" (object, id, none)
// around each release.
//
// Loads may come from any thread. Each runs on a thread of its id's own
// (load_runner.h), and its caller waits for it at most the start wait
// (ConfigPlugStartWait, 3 s): a load not ended by then, most likely a
// start waiting on a peer, goes on in the background, answers
// kPlugStartingCode, shows as starting in the change history and, when
// it fails, logs and lists its failure then. Loads of one id are
// serialised: at most one runs and one waits, a newer load taking the
// waiting one's place; loads of different ids run in parallel. A plugin
// that loads its own id from its load runs that load in place. A start
// whose plugin is closed meanwhile (its close waits behind it) loads
// nothing more: the loads it asks for are refused (kPlugRemovedCode).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "corekit/duration.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// Longer ids are refused (code 400): an id is a name, and it goes into
// every log line and history row of its plugin.
inline constexpr size_t kMaxPlugIDBytes = 256;

// The code of a load gone on in the background, with the error
// "[id]插件启动中, 在后台继续" ("[id]插件关闭中, …" for a close) and the
// object created so far (or null).
inline constexpr int64_t kPlugStartingCode = 202;

// The code of a load asked for by the start of a plugin that was removed
// (closed) while it started, with the error "[that id]插件已移除, 它启动中
// 的加载不再生效:<id>": nothing is loaded.
inline constexpr int64_t kPlugRemovedCode = 410;

struct PlgLoadResult {
  corekit::ObjectPtr obj;  // the configured plugin, or null
  int64_t code = 0;        // 503 when the configuration (or parsing) failed
  corekit::Error err;
};

struct PlgListLoadResult {
  int64_t count = 0;  // definitions loaded without error
  int64_t code = 0;
  corekit::Error err;
};

// One definition. A definition without "id" is ignored with a warning;
// one whose id is longer than kMaxPlugIDBytes is refused. Members other
// than "id", "type", "changedlst", "conf" and "__plug_disable" are named
// with the id in the log and on the plugin's message page
// (definition_keys.h).
PlgLoadResult PlgCheckReloadFromJSON(const wrapper::SuperValue& def);
// Parse failure: (null, 503, the parse error), nothing touched.
PlgLoadResult PlgCheckReloadFromJSONStr(std::string_view json);
// An array element by element, each refused one logged and the walk going
// on, returning (null, code, error) of the first refused element, else of
// the last one; any other value as one definition; none loads nothing.
PlgLoadResult ReloadPlgFromJSON(const wrapper::SuperValue& v);
// The array itself, else its member "list" (missing: 20000 "无法找到列表"),
// loaded as by ReloadPlgFromJSON; count: the definitions loaded.
PlgListLoadResult ReloadPlgFromJSONList(const wrapper::SuperValue& v);
// Parse failure: (0, 503, the parse error).
PlgListLoadResult ReloadPlugsJSONStr(std::string_view json);
// A plugin-list file: an array, or an object with "list".
corekit::Error CheckReloadPlgFormFile(const std::string& file);
// Loads {"id": id, "type": "NONE", "changedlst": changedlst}.
void PlgLoadCloseConfEx(const std::string& id, int8_t changedlst);
// The same for each id in turn, as the process ends, all of them waiting
// together until until (PlugStopDeadline) and no longer: the ids with a
// load going on come last, and a close behind a start stuck on a peer runs
// when that start ends, if the process still runs then.
void ClosePlugsInTurn(const std::vector<std::string>& ids, int8_t changedlst,
                      std::chrono::steady_clock::time_point until);
// Closes every plugin and empties the registry; an entry whose load has
// not ended by until (by default PlugStopDeadline) is left.
void DeferPlugs();
void DeferPlugs(std::chrono::steady_clock::time_point until);

// How long a load's runner waits for the entry's lock (60 s); returns the
// previous value.
corekit::Duration ConfigPlugLoadWait(corekit::Duration wait);
// How long a caller waits for its load before it goes on in the
// background (3 s); returns the previous value.
corekit::Duration ConfigPlugStartWait(corekit::Duration wait);
// How long the exit waits for the plugins' closes, all together (1 s);
// returns the previous value. The deadline of an exit begun now:
corekit::Duration ConfigPlugStopWait(corekit::Duration wait);
std::chrono::steady_clock::time_point PlugStopDeadline();

}  // namespace plgbase
