// Registration of the TCP stream object types.
#pragma once

namespace tcpnode {

// "sp.tcpclient" and "sp.tcpclt" (one client store, key "addr",
// "proxydial", "network", "recvtimeout", "connrand",
// "reconnectMinInterval"), "sp.tcpserver" and "sp.tcpsvr" (one server
// store, key "addr", "network", "copybuf", "maxonline"). Call once at
// package set-up; later calls do nothing.
void Register();

}  // namespace tcpnode
