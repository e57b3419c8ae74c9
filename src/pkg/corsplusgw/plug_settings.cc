#include "pkg/corsplusgw/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"
#include "pkg/frontbase/front_settings_decl.h"

namespace corsplusgw {

void DeclarePlugSettings() {
  plgbase::DeclareSettings("plgs.corsplus.gw", plgbase::Joined({
      {
          {"msgshowlvl", "integer", "", ""},
      },
      frontbase::FrontLinkSettings(),
      {
          {"sessionAttrTempl", "text", "", ""},
      },
      frontbase::FrontRoverSettings(),
      {
          {"srcList", "value", "", ""},
          {"srcList[].id", "text", "", ""},
      },
      frontbase::UpstreamGroupSettings("srcList", plgbase::SettingForm::kPlain),
      frontbase::MpHandlerSettings(),
      {
          {"addr", "text", "", ""},
      },
  }));
}

}  // namespace corsplusgw
