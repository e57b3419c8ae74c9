#include "vek-plugs/sp/plugin/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "vek-plugs/sp/plugin/plg_sp2ex.h"
#include "vek-plugs/sp/plugin/plg_spcpy.h"
#include "vek-plugs/sp/plugin/plg_spex.h"
#include "vek-plugs/sp/plugin/plug_settings.h"

namespace plugin {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("plgs.spex", CreateSPExPlgFunc);
    factory::RegisterCreateFunc("plgs.spcpy", CreateSPCpyPlgFunc);
    factory::RegisterCreateFunc("plgs.sp2ex", CreateSP2ExPlgFunc);
  });
}

}  // namespace plugin
