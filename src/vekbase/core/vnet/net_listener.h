// The session layer's listener is the toolkit's: it keeps trying to listen
// (RetryInterval apart), hands every accepted connection to HandleConnFunc
// and listens again at once after an accept failure.
#pragma once

#include "hux/goutils/hnet/net_listener.h"

namespace vnet {

using NetListener = hnet::NetListener;
using NetListenerPtr = hnet::NetListenerPtr;
using hnet::NewNetListener;

}  // namespace vnet
