#include "pkg/corsplusgw/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plug_create.h"
#include "pkg/corsplusgw/gw_plugin.h"
#include "pkg/corsplusgw/plug_settings.h"

namespace corsplusgw {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("plgs.corsplus.gw", plgbase::CreatePlugWithID<CasterGWPlg>);
  });
}

}  // namespace corsplusgw
