#include "vek-plugs/sp/plugin/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace plugin {

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  plgbase::DeclareSettings("plgs.sp2ex", plgbase::Joined({
      {
          {"subconf", "value", "", "", SettingForm::kFree},
      },
      plgbase::PlugRefSettings("output"),
      {
          {"msgshowlvl", "integer", "", ""},
      },
  }));
  plgbase::DeclareSettings("plgs.spcpy", {
      {"subconf", "value", "", "", SettingForm::kFree},
      {"pubconf", "value", "", "", SettingForm::kFree},
      {"msgshowlvl", "integer", "", ""},
  });
  plgbase::DeclareSettings("plgs.spex", {
      {"connconf", "value", "", "", SettingForm::kFree},
      {"msgshowlvl", "integer", "", ""},
  });
}

}  // namespace plugin
