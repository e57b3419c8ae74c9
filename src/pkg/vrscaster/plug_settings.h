// The settings of this package's plugin types, declared beside their
// registration (see hux/plg/plgbase/settings_decl.h).
#pragma once

namespace vrscaster {

void DeclarePlugSettings();

}  // namespace vrscaster
