/*
 * Declares the "caster" settings with their types and defaults; the receive timeout defaults to
 * 300 seconds and the keep-alive to 30.
 */
#include "vek-plugs/sp/ntripcaster/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace ntripcaster {

void DeclarePlugSettings() {
  plgbase::DeclareSettings("caster", {
      {"addr", "text", ":2101", ""},
      {"ntripServerAuth", "text", "", ""},
      {"ntripClientAuth", "text", "", ""},
      {"ntripServerRecvTimeout", "integer", "300", "s"},
      {"ntripServerKeepAlive", "integer", "30", "s"},
  });
}

}  // namespace ntripcaster
