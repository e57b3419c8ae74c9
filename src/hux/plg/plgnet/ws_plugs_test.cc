#include "hux/plg/plgnet/ws_plugs.h"

#include <gtest/gtest.h>

#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgnet/ws_plg_testing.h"

namespace plgnet {
namespace {

using PrjHttpWs::testing::LoggerScope;
using testing::Peer;

// A path held by one WebSocket plugin stays with it: a second plugin on
// the same path is warned at load, and its close leaves the first serving.
TEST(WsPlugs, ASecondPluginOnAHeldPathIsWarnedAndItsCloseLeavesTheFirst) {
  RegisterWsPlugs();
  testing::SharedRouterServer srv;
  struct Row {
    const char* type;
    const char* key;
  };
  for (const Row& row :
       {Row{"net.ws.service", "serviceurl"}, Row{"net.ws.serv.v2023", "serviceurl"}, Row{"net.ws.serv", "wsurl"}}) {
    SCOPED_TRACE(row.type);
    const std::string path = std::string("/t-held-") + row.type;
    auto load = [&](const std::string& id) {
      return plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":")" + row.type + R"(","conf":{")" +
                                                row.key + R"(":")" + path + R"("}})");
    };
    ASSERT_FALSE(load("ws-first").err);
    {
      LoggerScope logs;
      ASSERT_FALSE(load("ws-second").err);
      EXPECT_TRUE(logs.log->Saw("路径[" + path + "]已被其他插件占用, 本插件不在此路径服务"));
    }
    plgbase::PlgLoadCloseConfEx("ws-second", 0);
    Peer still(testing::WsURL(srv, path));
    EXPECT_FALSE(still.dial_err);
    plgbase::PlgLoadCloseConfEx("ws-first", 0);
    Peer gone(testing::WsURL(srv, path));
    EXPECT_TRUE(gone.dial_err);
  }
}

}  // namespace
}  // namespace plgnet
