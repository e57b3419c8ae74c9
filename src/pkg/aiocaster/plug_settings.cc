#include "pkg/aiocaster/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"
#include "pkg/frontbase/front_settings_decl.h"

namespace aiocaster {

void DeclarePlugSettings() {
  plgbase::DeclareSettings("plgs.aio.caster", plgbase::Joined({
      {
          {"msgshowlvl", "integer", "", ""},
          {"decodeLvl", "integer", "1", ""},
      },
      frontbase::FrontLinkSettings(),
      {
          {"itrfArgs", "text", "", ""},
      },
      frontbase::FrontRoverSettings(),
      {
          {"bypass", "value", "", ""},
          {"bypass[].id", "text", "", ""},
          {"bypass[].default", "bool", "false", ""},
      },
      frontbase::UpstreamGroupSettings("bypass"),
      frontbase::MpHandlerSettings(),
      {
          {"addr", "text", "", ""},
      },
  }));
}

}  // namespace aiocaster
