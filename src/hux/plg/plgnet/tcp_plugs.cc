#include "hux/plg/plgnet/tcp_plugs.h"

#include "corekit/factory/factory.h"
#include "hux/plg/plgnet/tcp_clt_plg.h"
#include "hux/plg/plgnet/tcp_serv_plg.h"

namespace plgnet {

void RegisterTcpPlugs() {
  factory::RegisterCreateFunc("net.tcpclt.raw", CreatePlgNetTcpCltFunc);
  factory::RegisterCreateFunc("net.tcpsvr", CreatePlgNetTCPSvrFunc);
}

}  // namespace plgnet
