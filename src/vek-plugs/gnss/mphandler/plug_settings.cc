#include "vek-plugs/gnss/mphandler/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace mphandler {

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  plgbase::DeclareSettings("plgs.mplst", {
      {"list", "value", "", ""},
      {"list[].id", "text", "", ""},
      {"list[].attr", "text", "", "", SettingForm::kFree},
      {"list[].srcText", "text", "", ""},
      {"list[].show", "integer", "1", ""},
      {"list[].sn", "integer", "999", ""},
  });
}

}  // namespace mphandler
