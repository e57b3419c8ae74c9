/*
 * Declares the integer setting "msgshowlvl" of "plgs.vektest" with the text "2".
 */
#include "pkg/vektest/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace vektest {

void DeclarePlugSettings() {
  plgbase::DeclareSettings("plgs.vektest", {
      {"msgshowlvl", "integer", "2", ""},
  });
}

}  // namespace vektest
