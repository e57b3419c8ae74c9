// Registration of the WebSocket plugin types.
#pragma once

namespace plgnet {

// Registers "net.ws.serv" (PlgHttpWsServ).
void RegisterWsPlugs();

}  // namespace plgnet
