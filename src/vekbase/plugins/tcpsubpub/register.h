// The TCP session package's set-up: "pub.tcpserver", "sub.tcpclient" and
// "sub.tcpserver" registered in the factory. Call from the starting
// thread; calling again does nothing.
#pragma once

namespace tcpsubpub {

void Register();

}  // namespace tcpsubpub
