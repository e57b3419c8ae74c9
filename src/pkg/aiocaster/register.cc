#include "pkg/aiocaster/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plug_create.h"
#include "pkg/aiocaster/aio_plugin.h"
#include "pkg/aiocaster/plug_settings.h"
#include "vek-plugs/sp/ntripcaster/caster_plugin.h"

namespace aiocaster {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("plgs.aio.caster", plgbase::CreatePlugWithID<CasterGWPlg>);
    factory::RegisterCreateFunc("stellix.aiocaster", ntripcaster::CreateNtripCasterPlugin);
  });
}

}  // namespace aiocaster
