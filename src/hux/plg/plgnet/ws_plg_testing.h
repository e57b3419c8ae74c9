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

// A plugin of the type with its id and (unless conf is empty) configured.
template <class T>
std::shared_ptr<T> MakeWsPlug(const std::string& type, const std::string& id, std::string_view conf = "") {
  RegisterWsPlugs();
  auto [obj, err] = factory::CreateInstance(type, corekit::MakeArgs(id));
  EXPECT_FALSE(err) << type;
  auto p = std::dynamic_pointer_cast<T>(std::any_cast<corekit::ObjectPtr>(obj));
  EXPECT_TRUE(p) << type;
  if (p) p->SetPlugID(id);
  if (p && !conf.empty()) {
    auto [c, perr] = wrapper::NewSVFromBuf(conf);
    EXPECT_FALSE(perr) << conf;
    EXPECT_FALSE(p->ReloadConf(c)) << conf;
  }
  return p;
}

// The ws:// URL of a path of the shared router.
inline std::string WsURL(const SharedRouterServer& srv, std::string_view path) {
  std::string u = srv.URL(path);
  return "ws" + u.substr(4);
}


}  // namespace plgnet::testing
