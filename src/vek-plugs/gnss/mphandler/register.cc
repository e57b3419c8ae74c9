#include "vek-plugs/gnss/mphandler/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "vek-plugs/gnss/mphandler/plg_caster_mp_handle.h"
#include "vek-plugs/gnss/mphandler/plg_wrapper.h"
#include "vek-plugs/gnss/mphandler/plug_settings.h"

namespace mphandler {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("mp.plgwrapper", CreatePlgWrapper);
    factory::RegisterCreateFunc("plgs.mplst", CreatePlgCasterMpHandle);
  });
}

}  // namespace mphandler
