/*
 * Lists the shared settings as rows of name, type, default, unit and, where needed, a form, in a
 * new vector per call. Dots in a name lead into a member and "[]" into a list's elements. The
 * defaults are texts apart from the code that reads the settings, so the 4000 and 5 here and in
 * LoadFrontSettings have to change together.
 */
#include "pkg/frontbase/front_settings_decl.h"

namespace frontbase {

using plgbase::SettingForm;

std::vector<plgbase::Setting> FrontLinkSettings() {
  return {
      {"vrsHeight", "value", "", ""},
      {"vrsHeight.id", "text", "", ""},
      {"itrf", "value", "", "", SettingForm::kFree},
      {"auth", "value", "", "", SettingForm::kFree},
      {"region", "value", "", "", SettingForm::kFree},
      {"authNotify", "value", "", "", SettingForm::kConnText},
      {"tracePub", "value", "", "", SettingForm::kConnText},
  };
}

// encodeTypeList is free because its keys are ids the configuration chooses. ggaDecoder and
// cellConfig are plain texts here: the keys they may hold depend on their "type" and are checked
// at load.
std::vector<plgbase::Setting> FrontRoverSettings() {
  return {
      {"traceTempl", "value", "", ""},
      {"traceTempl.login", "text", "", ""},
      {"traceTempl.logout", "text", "", ""},
      {"traceTempl.nmea", "text", "", ""},
      {"status", "value", "", ""},
      {"status.templ", "text", "", ""},
      {"pubItrf", "text", "", ""},
      {"encodeTypeList", "value", "", "", SettingForm::kFree},
      {"msg1033", "value", "", "", SettingForm::kFree},
      {"ggaDecoder", "text", "", ""},
      {"cellConfig", "text", "", ""},
      {"gridMaxDisM", "number", "4000", "m"},
      {"upstreamSwitchSecs", "number", "5", "s"},
  };
}

// With the key "groups" the member ids are declared as "groups[].list[].id".
std::vector<plgbase::Setting> UpstreamGroupSettings(const std::string& key, SettingForm connstr) {
  const std::string g = key + "[].";
  return {
      {g + "strategy", "integer", "1", ""},   {g + "list", "value", "", ""},
      {g + "list[].id", "text", "", ""},      {g + "list[].connstr", "text", "", "", connstr},
      {g + "list[].sn", "integer", "0", ""},  {g + "list[].max", "integer", "0", ""},
  };
}

std::vector<plgbase::Setting> MpHandlerSettings() {
  return {
      {"mpHandler", "text", "", "", SettingForm::kUrlForm},
      {"mpHandler.type", "text", "", ""},
      {"mpHandler.id", "text", "", ""},
  };
}

}  // namespace frontbase
