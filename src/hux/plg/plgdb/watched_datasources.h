// Datasource lists in a plugin's settings ("datasource" of db.datasource
// and db.base), loaded with each entry's members watched, so that a
// member the loader does not read ("conntring") is named with its place,
// "datasource[ds1].conntring", like any misspelt setting.
#pragma once

#include <cstdint>

#include "hux/MyProj/wrapper/super_value.h"

namespace plgdb {

// PrjDBUtils::LoadDataSourceConfig, entry by entry under the watch.
int64_t LoadWatchedDatasources(const wrapper::SuperValue& list);

}  // namespace plgdb
