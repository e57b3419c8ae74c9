/*
 * Declares the plugin settings and then registers the four creators, all inside one
 * std::call_once.
 */
#include "pkg/itrf/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "pkg/itrf/bias_plg.h"
#include "pkg/itrf/offset_plg.h"
#include "pkg/itrf/plug_settings.h"
#include "pkg/itrf/s2_offset_plg.h"
#include "pkg/itrf/velocity_plg.h"

namespace itrf {

void Register() {
  // If the set-up throws, call_once leaves the flag unset and the next call runs the whole set-up
  // again.
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("gnss.vrs.itrf.velocity", CreateVrsITRFVelocityPlgFunc);
    factory::RegisterCreateFunc("gnss.vrs.itrf.offset", CreateVrsITRFOffsetPlgFunc);
    factory::RegisterCreateFunc("plgs.itrf.corstype.bias", CreateVrsITRFBiasPlgFunc);
    factory::RegisterCreateFunc("plgs.s2itrf.offset", CreatePlgS2InterposeFunc);
  });
}

}  // namespace itrf
