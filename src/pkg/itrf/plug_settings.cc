/*
 * Declares the setting keys of the four frame plugins, each with its value type and default text,
 * under the type names that Register uses for their creators.
 */
#include "pkg/itrf/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace itrf {

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  plgbase::DeclareSettings("gnss.vrs.itrf.offset", {
      {"skip-check-valid", "integer", "0", ""},
      {"coverage-outline", "text", "87.338 49.041,90.943 47.163,91.031 45.402,95.514 44.406,86.816 49.371,87.342 49.3", ""},
      {"url", "text", "", ""},
      {"local-file", "text", "", ""},
  });
  plgbase::DeclareSettings("gnss.vrs.itrf.velocity", {
      {"msgshowlvl", "integer", "2", ""},
      {"url", "text", "", ""},
      {"local-file", "text", "", ""},
  });
  plgbase::DeclareSettings("plgs.itrf.corstype.bias", {
      {"default-itrf-offset", "value", "", "", SettingForm::kFree},
      {"list", "value", "", ""},
      {"list[].srctype", "text", "", ""},
      {"list[].url", "text", "", ""},
      {"list[].local-file", "text", "", ""},
      {"list[].head", "integer", "0", ""},
      {"reload-cron-exp", "text", "", ""},
  });
  // The file key is "localFile" here but "local-file" in the blocks above, so a configuration
  // cannot be carried over unchanged.
  plgbase::DeclareSettings("plgs.s2itrf.offset", {
      {"lvl", "integer", "7", ""},
      {"url", "text", "", ""},
      {"localFile", "text", "", ""},
      {"valIndex", "integer", "0", ""},
      {"invalidValue", "number", "-99999", ""},
  });
}

}  // namespace itrf
