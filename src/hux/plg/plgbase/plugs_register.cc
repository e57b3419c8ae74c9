#include "hux/plg/plgbase/plugs_register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plg_subpubnode.h"
#include "hux/plg/plgbase/request_from_ex.h"
#include "hux/plg/plgbase/request_impl_ex.h"

namespace plgbase {

void RegisterRequestPlugs() {
  static std::once_flag once;
  std::call_once(once, [] {
    factory::RegisterCreateFunc("plg.request.impl.ex", NewRequestImplExPlg);
    factory::RegisterCreateFunc("plg.request.from.ex", NewRequestFromExPlg);
  });
}

void RegisterNodePlugs() {
  static std::once_flag once;
  std::call_once(once, [] { factory::RegisterCreateFunc("plgs.subpubnode", CreatePlgSubPubNodeFunc); });
}

}  // namespace plgbase
