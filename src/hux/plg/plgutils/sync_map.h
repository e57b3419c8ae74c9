// The process-wide map plugin "utils.sync.map": one concurrent map that
// plugins of the whole process share by plugin id (through
// plgbase::InnerPlug's LoadOrStore and RemoveAndGet). Keys are values of a
// comparable kind (corekit/any_key.h): the text "1" and the integer 1 are
// two keys. It has no settings and no status page; closing keeps the
// entries.
//
// Every operation may be called from any thread; LoadOrStore and
// RemoveAndGet are atomic per key, Count and Range walk the map as it
// changes.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <utility>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "hux/plg/plgbase/plg_base.h"

namespace plgutils {

class PlgSyncMap : public plgbase::PlgBase, public wrapper::IReloadConf, public plgbase::ISyncMap {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue&) override { return {}; }
  // (the stored value, true) when the key holds one; else stores value
  // and returns (value, false).
  std::pair<std::any, bool> LoadOrStore(const std::any& key, const std::any& value) override;
  std::pair<std::any, bool> RemoveAndGet(const std::any& key) override;
  void Set(const std::any& key, const std::any& value);
  std::any Get(const std::any& key, const std::any& def) const;
  // Until visit returns false; each key at most once.
  void Range(const std::function<bool(const std::any& key, const std::any& value)>& visit) const;
  int64_t Count() const;

 private:
  utils::GSyncMapGroup lstMap;
};

std::pair<std::any, corekit::Error> CreatePlgSyncMapFunc(const corekit::Args& args);

}  // namespace plgutils
