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
// Loads run on the calling thread and may come from any thread. Loads of
// one id are serialised (a later one waits for the running one, at most
// PlugLoadWait()); loads of different ids run in parallel.
#pragma once

#include <cstdint>
#include <string>

#include "corekit/duration.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// Longer ids are refused (code 400): an id is a name, and it goes into
// every log line and history row of its plugin.
inline constexpr size_t kMaxPlugIDBytes = 256;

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
// one whose id is longer than kMaxPlugIDBytes is refused.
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
// Closes every plugin and empties the registry.
void DeferPlugs();

// How long a load waits for a running load of the same id (60 s);
// returns the previous value.
corekit::Duration ConfigPlugLoadWait(corekit::Duration wait);

}  // namespace plgbase
