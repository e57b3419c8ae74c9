// Registration of the outbound NTRIP stream objects: the client node
// "sp.ntripclient" / "sp.ntripcli" / "sp.ntripclt" (key "connstr",
// "proxydial", "checkrecvtimeout", "reconnectMinInterval",
// "disconnectinterval", "blockinterval", "connrand", "copybuf",
// "sleeprecvms", "user", "pass", "mp", "nmea", "interval", "data", "blh")
// and the source node "sp.ntripserver" / "sp.ntripsvr" / "sp.ntripserv"
// (key "connstr", "proxydial", "network", "recvtimeout", "mountpoint",
// "auth", "addr"). Call once at package set-up; later calls do nothing.
#pragma once

namespace ntrip {

void Register();

}  // namespace ntrip
