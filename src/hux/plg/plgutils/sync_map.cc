#include "hux/plg/plgutils/sync_map.h"

#include "hux/plg/plgbase/plug_create.h"

namespace plgutils {

std::pair<std::any, bool> PlgSyncMap::LoadOrStore(const std::any& key, const std::any& value) {
  return lstMap.LoadOrStore(key, value);
}

std::pair<std::any, bool> PlgSyncMap::RemoveAndGet(const std::any& key) { return lstMap.RemoveAndGet(key); }

void PlgSyncMap::Set(const std::any& key, const std::any& value) { lstMap.Set(key, value); }

std::any PlgSyncMap::Get(const std::any& key, const std::any& def) const { return lstMap.Get(key, def); }

void PlgSyncMap::Range(const std::function<bool(const std::any& key, const std::any& value)>& visit) const {
  lstMap.Range(visit);
}

int64_t PlgSyncMap::Count() const { return lstMap.Count(); }

std::pair<std::any, corekit::Error> CreatePlgSyncMapFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgSyncMap>(args);
}

}  // namespace plgutils
