#include "pkg/vrsregion/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "pkg/vrsregion/plug_settings.h"
#include "pkg/vrsregion/region_cell_maker.h"
#include "pkg/vrsregion/vrs_region_plg.h"

namespace vrsregion {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("cell.vrsRegion", CreateRegionCellMaker);
    factory::RegisterCreateFunc("plgs.vrs.region", CreateVrsRegionPlg);
  });
}

}  // namespace vrsregion
