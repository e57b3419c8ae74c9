// The session layer's listener is the toolkit's: it keeps trying to listen
// (RetryInterval apart), hands every accepted connection to HandleConnFunc
// up to its connection cap, and goes on listening after an accept failure
// (hux/goutils/hnet/net_listener.h).
#pragma once

#include "hux/goutils/hnet/net_listener.h"

namespace vnet {

using NetListener = hnet::NetListener;
using NetListenerPtr = hnet::NetListenerPtr;
using hnet::NewNetListener;

}  // namespace vnet
