// Test helpers of the WebSocket plugins: plugins made through their
// registered type names and WebSocket peers of the shared router served on
// loopback. Header-only; for tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "corekit/factory/factory.h"
#include "hux/MyProj/PrjHttpWs/ws_testing.h"
#include "hux/plg/plgnet/http_plugs_testing.h"
#include "hux/plg/plgnet/ws_plugs.h"

namespace plgnet::testing {

using PrjHttpWs::testing::Eventually;
using PrjHttpWs::testing::Peer;

// MakePlug for the WebSocket plugin types.
template <class T>
std::shared_ptr<T> MakeWsPlug(const std::string& type, const std::string& id, std::string_view conf = "") {
  RegisterWsPlugs();
  return MakePlug<T>(type, id, conf);
}

// The ws:// URL of a path of the shared router.
inline std::string WsURL(const SharedRouterServer& srv, std::string_view path) {
  std::string u = srv.URL(path);
  return "ws" + u.substr(4);
}


}  // namespace plgnet::testing
