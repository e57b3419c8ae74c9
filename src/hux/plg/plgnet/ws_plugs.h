// Registration of the WebSocket plugin types.
#pragma once

namespace plgnet {

// Registers "net.ws.service" (PlgHttpWsService), "net.ws.serv.v2023"
// (PlgHttpWsServV2023), "net.ws.serv" (PlgHttpWsServ), "net.wsclt.ex"
// (ProjWsCltExPlug) and "net.wsclt.test" (ProjWsCltTestPlug).
void RegisterWsPlugs();

}  // namespace plgnet
