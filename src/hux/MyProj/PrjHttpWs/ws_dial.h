// The client side of the WebSocket handshake: "ws://" plain, "wss://" over
// TLS with the server's certificate and name verified against the
// system's trusted roots.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/MyProj/PrjHttpWs/ws_stream.h"

namespace PrjHttpWs {

// Connecting and both handshakes together may take this long.
inline constexpr corekit::Duration kDialTimeout = 30 * corekit::Second;

// Dials url with the Origin header origin, blocking the caller until the
// handshake is done, has failed or cancelled() (asked every 100 ms) turns
// true. Errors read "dial <url>: <why>".
std::pair<std::shared_ptr<WsStream>, corekit::Error> DialWs(std::string_view url, std::string_view origin,
                                                            const std::function<bool()>& cancelled);

}  // namespace PrjHttpWs
