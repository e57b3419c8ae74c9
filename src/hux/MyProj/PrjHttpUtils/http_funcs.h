// Free helpers of every HTTP handler: cross-origin headers, the client
// address, request headers as text, JSON body writers and the run-time
// seconds counter. Thread-safe (each call on its own writer and request).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corekit/args.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "platform/httpserver/handler.h"

namespace PrjHttpUtils {

// Replaces the four Access-Control-Allow-* headers (any origin, the
// common methods and headers, credentials); nothing without a writer.
void AllowCrossAccessSet(httpserver::ResponseWriter* w);

// The client address to show and log: the first X-Forwarded-For entry,
// else X-Real-Ip, else the peer socket's address. Any peer can write those
// headers, so never decide anything by this text: use GetHttpPeerAddr.
std::string GetHttpClientAddr(const httpserver::Request& r);
// The peer socket's address ("ip:port"): what limits and checks go by.
std::string GetHttpPeerAddr(const httpserver::Request& r);

const httpserver::HeaderMap& GetRequestHeader(const httpserver::Request& r);
// One "name:[v1 v2]\r\n" line per header.
std::string GetRequestHeaderAsString(const httpserver::HeaderMap& h);

// Content-Type "application/json" and the bytes; nothing without a writer.
void ResponseAsJSONBuf(httpserver::ResponseWriter* w, std::string_view bytes);
// The tree as compact JSON with non-ASCII escaped.
void ResponseJSON2(httpserver::ResponseWriter* w, const wrapper::SuperValue& v);
// The tree as JSON without escapes, indented or compact.
void ResponseAsJSON(httpserver::ResponseWriter* w, const wrapper::SuperValue& v, bool indent);
// One flat JSON object of the key/value pairs (an odd count throws
// "kv Pairs 长度必须是双数").
void ResponseJSONValues(httpserver::ResponseWriter* w, const corekit::Args& kvs);

// Starts the run-time seconds counter; only the first call counts.
void RunTicker();
// Whole seconds since the first RunTicker; 0 before.
int64_t RunSeconds();

}  // namespace PrjHttpUtils
