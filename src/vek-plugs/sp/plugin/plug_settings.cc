#include "vek-plugs/sp/plugin/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace plugin {

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  plgbase::DeclareSettings("plgs.sp2ex", plgbase::Joined({
      {
          {"subconf", "value", "", "", SettingForm::kConnText},
      },
      plgbase::PlugRefSettings("output"),
      {
          {"msgshowlvl", "integer", "", ""},
      },
  }));
  plgbase::DeclareSettings("plgs.spcpy", {
      {"subconf", "value", "", "", SettingForm::kConnText},
      {"pubconf", "value", "", "", SettingForm::kConnText},
      {"msgshowlvl", "integer", "", ""},
  });
  plgbase::DeclareSettings("plgs.spex", {
      {"connconf", "value", "", "", SettingForm::kConnText},
      {"msgshowlvl", "integer", "", ""},
  });
}

}  // namespace plugin
