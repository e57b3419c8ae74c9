#include "pkg/dem/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace dem {

void DeclarePlugSettings() {
  plgbase::DeclareSettings("gnss.interpose.v2023", {
      {"url", "text", "", ""},
      {"local-file", "text", "", ""},
  });
  plgbase::DeclareSettings("plgs.s2interpose", {
      {"lvl", "integer", "7", ""},
      {"url", "text", "", ""},
      {"localFile", "text", "", ""},
      {"valIndex", "integer", "0", ""},
      {"invalidValue", "number", "-99999", ""},
  });
}

}  // namespace dem
