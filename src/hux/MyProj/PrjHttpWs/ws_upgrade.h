// The server side of the WebSocket handshake, inside an HTTP handler.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "corekit/error.h"
#include "hux/MyProj/PrjHttpWs/ws_stream.h"
#include "platform/httpserver/handler.h"

namespace PrjHttpWs {

// Receives the open stream, or the handshake's error (the peer has had
// its answer then). Runs on an I/O thread.
using UpgradeDone = std::function<void(std::shared_ptr<WsStream> conn, corekit::Error err)>;

// Whether an Origin header is usable: an absolute URL ("scheme:..."), or
// an absolute path.
bool UsableOrigin(std::string_view origin);

// Answers a request for a WebSocket: 403 to an Origin that is no usable
// one (a request without Origin comes from a tool and passes), else the
// connection leaves the HTTP server and the handshake (version 13) runs
// on it once the handler returns; done follows. done is not called when
// the request is answered here.
void ServeUpgrade(httpserver::ResponseWriter& w, const httpserver::Request& r, UpgradeDone done);

}  // namespace PrjHttpWs
