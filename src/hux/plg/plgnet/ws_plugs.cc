#include "hux/plg/plgnet/ws_plugs.h"

#include "corekit/factory/factory.h"
#include "hux/plg/plgnet/ws_serv_plg.h"

namespace plgnet {

void RegisterWsPlugs() { factory::RegisterCreateFunc("net.ws.serv", CreatePlgHttpWsServFunc); }

}  // namespace plgnet
