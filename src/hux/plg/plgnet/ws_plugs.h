// Registration of the WebSocket plugin types.
#pragma once

namespace plgnet {

// Registers "net.ws.serv" (PlgHttpWsServ) and "net.wsclt.ex"
// (ProjWsCltExPlug).
void RegisterWsPlugs();

}  // namespace plgnet
