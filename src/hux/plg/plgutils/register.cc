#include "hux/plg/plgutils/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgutils/app_ctrl.h"
#include "hux/plg/plgutils/app_vars.h"
#include "hux/plg/plgutils/extract_list.h"
#include "hux/plg/plgutils/gis_region.h"
#include "hux/plg/plgutils/json_pack.h"
#include "hux/plg/plgutils/obj_match.h"
#include "hux/plg/plgutils/obj_storage.h"
#include "hux/plg/plgutils/obj_storage_adapter.h"
#include "hux/plg/plgutils/plug_maker_mix.h"
#include "hux/plg/plgutils/plug_settings.h"
#include "hux/plg/plgutils/sync_map.h"

namespace plgutils {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("gis.region", CreateGnssRegionPlgFunc);
    factory::RegisterCreateFunc("utils.app.ctrl", plgbase::CreatePlugWithID<PlgAppCtrl>);
    factory::RegisterCreateFunc("utils.sync.map", CreatePlgSyncMapFunc);
    factory::RegisterCreateFunc("utils.json.pack", CreateJsonPackPlgFunc);
    RegisterPlugMakerMix();
    factory::RegisterCreateFunc("utils.extract.list", CreatePlgExtractListFunc);
    factory::RegisterCreateFunc("utils.objstorage", CreateObjStoragePlgFunc);
    factory::RegisterCreateFunc("utils.objstorage.adapter", CreateObjStorageAdapterPlgFunc);
    factory::RegisterCreateFunc("utils.obj.match", CreateObjMatchPlgFunc);
    factory::RegisterCreateFunc("utils.app.vars", CreatePlgUtilAppVarsFunc);
  });
}

}  // namespace plgutils
