#include "pkg/vrsregion/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace vrsregion {

void DeclarePlugSettings() {
  plgbase::DeclareSettings("plgs.vrs.region", {
      {"msgshowlvl", "integer", "", ""},
      {"regionListApi", "text", "", ""},
      {"regionDetailApi", "text", "", ""},
  });
}

}  // namespace vrsregion
