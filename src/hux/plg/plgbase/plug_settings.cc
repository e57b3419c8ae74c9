#include "hux/plg/plgbase/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace plgbase {

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  DeclareSettings("plg.request.from.ex", {
      {"impl-plg", "value", "", "", SettingForm::kFree},
      {"resp-plg", "value", "", "", SettingForm::kFree},
      {"req-plg", "value", "", "", SettingForm::kFree},
  });
  DeclareSettings("plg.request.impl.ex", {
      {"req-plg", "value", "", "", SettingForm::kFree},
      {"resp-plg", "value", "", "", SettingForm::kFree},
  });
  DeclareSettings("plgs.subpubnode", {
      {"msgshowlvl", "integer", "", ""},
      {"pubconf", "value", "", "", SettingForm::kConnText},
      {"subconf", "value", "", "", SettingForm::kConnText},
      {"status-interval-secs", "integer", "30", "s"},
  });
}

}  // namespace plgbase
