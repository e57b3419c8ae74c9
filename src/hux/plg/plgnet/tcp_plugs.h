// Registration of the raw TCP plugin types.
#pragma once

namespace plgnet {

// Registers "net.tcpclt.raw" (PlgNetTcpClt) and "net.tcpsvr" (PlgNetTCPSvr).
void RegisterTcpPlugs();

}  // namespace plgnet
