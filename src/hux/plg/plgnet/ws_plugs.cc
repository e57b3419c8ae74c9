#include "hux/plg/plgnet/ws_plugs.h"

#include "corekit/factory/factory.h"
#include "hux/plg/plgnet/ws_serv_plg.h"
#include "hux/plg/plgnet/ws_serv_v2023_plg.h"
#include "hux/plg/plgnet/ws_service_plg.h"
#include "hux/plg/plgnet/wsclt_ex_plg.h"
#include "hux/plg/plgnet/wsclt_test_plg.h"

namespace plgnet {

void RegisterWsPlugs() {
  factory::RegisterCreateFunc("net.ws.service", CreatePlgHttpWsServiceFunc);
  factory::RegisterCreateFunc("net.ws.serv.v2023", CreatePlgHttpWsServV2023Func);
  factory::RegisterCreateFunc("net.ws.serv", CreatePlgHttpWsServFunc);
  factory::RegisterCreateFunc("net.wsclt.ex", CreateProjWsCltExPlugFunc);
  factory::RegisterCreateFunc("net.wsclt.test", CreateProjWsCltTestPlugFunc);
}

}  // namespace plgnet
