#include "hux/plg/plgutils/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgutils/app_ctrl.h"
#include "hux/plg/plgutils/app_vars.h"
#include "hux/plg/plgutils/extract_list.h"
#include "hux/plg/plgutils/plug_maker_mix.h"

namespace plgutils {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterPlugMakerMix();
    factory::RegisterCreateFunc("utils.app.vars", CreatePlgUtilAppVarsFunc);
    factory::RegisterCreateFunc("utils.app.ctrl", plgbase::CreatePlugWithID<PlgAppCtrl>);
    factory::RegisterCreateFunc("utils.extract.list", CreatePlgExtractListFunc);
  });
}

}  // namespace plgutils
