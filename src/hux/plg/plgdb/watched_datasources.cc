#include "hux/plg/plgdb/watched_datasources.h"

#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/plg/plgbase/conf_keys.h"

namespace plgdb {

int64_t LoadWatchedDatasources(const wrapper::SuperValue& list) {
  if (!list || !(list.IsArray() || list.IsObject())) return 0;
  int64_t n = 0;
  list.Range([&](std::string_view, const wrapper::SuperValue& entry) {
    plgbase::NestedKeys keys(entry, "datasource", entry.StringByName("id", ""), {"id"});
    n += PrjDBUtils::LoadDataSourceEntry(entry) ? 1 : 0;
    return true;
  });
  return n;
}

}  // namespace plgdb
