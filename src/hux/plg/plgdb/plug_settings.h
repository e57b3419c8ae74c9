// The settings of this package's plugin types, declared beside their
// registration (see hux/plg/plgbase/settings_decl.h).
#pragma once

#include <string>
#include <vector>

#include "hux/plg/plgbase/settings_decl.h"

namespace plgdb {

void DeclarePlugSettings();

// A list of datasources under key, each entry's members.
std::vector<plgbase::Setting> DatasourceListSettings(const std::string& key);

}  // namespace plgdb
