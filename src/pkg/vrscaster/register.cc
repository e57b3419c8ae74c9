#include "pkg/vrscaster/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plug_create.h"
#include "pkg/vrscaster/plug_settings.h"
#include "pkg/vrscaster/vrs_plugin.h"

namespace vrscaster {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("plgs.vrs.caster", plgbase::CreatePlugWithID<CasterGWPlg>);
  });
}

}  // namespace vrscaster
