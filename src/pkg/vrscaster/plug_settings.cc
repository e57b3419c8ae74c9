#include "pkg/vrscaster/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"
#include "pkg/frontbase/front_settings_decl.h"

namespace vrscaster {

void DeclarePlugSettings() {
  plgbase::DeclareSettings("plgs.vrs.caster", plgbase::Joined({
      {
          {"msgshowlvl", "integer", "", ""},
          {"bypass", "value", "", ""},
          {"bypass[].id", "text", "", ""},
      },
      frontbase::UpstreamGroupSettings("bypass"),
      {
          {"addr", "text", "", ""},
      },
  }));
}

}  // namespace vrscaster
