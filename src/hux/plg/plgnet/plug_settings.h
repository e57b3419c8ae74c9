// The settings of this package's plugin types, declared beside their
// registration (see hux/plg/plgbase/settings_decl.h).
#pragma once

#include <string>
#include <vector>

#include "hux/plg/plgbase/settings_decl.h"

namespace plgnet {

void DeclarePlugSettings();

// The settings of a plugin's HTTP API on the control port.
std::vector<plgbase::Setting> HttpApiSettings();

}  // namespace plgnet
