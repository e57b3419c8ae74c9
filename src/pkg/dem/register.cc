#include "pkg/dem/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "pkg/dem/plg_gnss_interpose_v2023.h"
#include "pkg/dem/plg_s2_interpose.h"
#include "pkg/dem/plug_settings.h"

namespace dem {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("gnss.interpose.v2023", CreatePlgGnssInterposeV2023);
    factory::RegisterCreateFunc("plgs.s2interpose", CreatePlgS2Interpose);
  });
}

}  // namespace dem
