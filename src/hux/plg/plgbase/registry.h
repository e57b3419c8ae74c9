// The plugin registry: plugin id -> entry {id, type name, object}, the
// group "plugs" of the toolkit's process-wide group map. Every plugin is
// created, reconfigured, replaced and closed through the loading functions
// of plug_load.h; everyone else finds plugins here by id.
//
// Thread-safe. Lookups never wait for a load: an entry publishes its
// object under a short lock of its own, and the object handed out is a
// shared reference, so a plugin closed meanwhile stays valid (released)
// memory for as long as the caller holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "corekit/object.h"
#include "hux/goutils/utils/obj_pojo.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "hux/plg/plgbase/load_gate.h"

namespace plgbase {

// The plugin found under the id, or null (no entry, or an entry without
// object).
corekit::ObjectPtr FindPlug(const std::string& id);
// The type name of the last load of the id; empty without entry.
std::string FindPlugType(const std::string& id);

// Visits the entries that hold an object, in no fixed order, until the
// visitor returns false. Runs over a snapshot, without a lock.
using PlugVisitor = std::function<bool(const std::string& id, const std::string& type, const corekit::ObjectPtr& obj)>;
void RangePlugs(const PlugVisitor& visit);
// Entries, with or without object.
int64_t PlugEntryCount();

// Objects the registry created that are not yet destroyed ("plg-alive-n").
int32_t PlugAliveCount();

// The registry group itself; its values are PlugEntry holders.
const utils::GSyncMapGroupPtr& PlugsGroup();

// One registry entry. The holder part (type check, creation by type name)
// is driven only by the thread that holds loadMu; the published object and
// type are what lookups see.
class PlugEntry : public utils::ObjPojo {
 public:
  explicit PlugEntry(std::string id) : utils::ObjPojo(std::move(id)) {}

  corekit::ObjectPtr Plug() const;
  std::string PlugType() const;
  void Publish(corekit::ObjectPtr obj, std::string type);

  // Held for a whole load of this id, so two loads of one id never
  // interleave.
  LoadGate loadMu;

 private:
  mutable std::mutex mu_;
  corekit::ObjectPtr plug_;  // guarded by mu_
  std::string type_;         // guarded by mu_
};

using PlugEntryPtr = std::shared_ptr<PlugEntry>;

// Wraps a new plugin object so that the live count drops when the last
// reference to it is gone.
corekit::ObjectPtr CountedPlug(corekit::ObjectPtr obj);

}  // namespace plgbase
