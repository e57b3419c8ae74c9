// A shared caster node's traffic lines name the plugin using it, or the
// node's address while several share it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hux/goutils/utils/logger_default.h"
#include "vek-plugs/sp/ntripcaster/caster_node.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/ntripcaster/register.h"
#include "vek-plugs/sp/plugin/plugin_testing.h"

namespace plugin {
namespace {

using testing::Eventually;
using testing::Load;

class NodeUsersTest : public testing::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    ntripcaster::Register();
    utils::SetLogger(logger);
  }
  void TearDown() override {
    utils::SetLogger(std::make_shared<utils::DefaultLogger>());
    BridgeTest::TearDown();
  }
  // Asks for the source table and waits for the close line of that
  // connection; the line's text from the owner's bracket on.
  std::string TableLine(uint16_t port) {
    ntripcaster::testing::Peer p(port);
    EXPECT_TRUE(p.Send("GET / HTTP/1.0\r\n\r\n"));
    const std::string from = "from:" + p.LocalAddr() + ", kind:table";
    std::string found;
    EXPECT_TRUE(Eventually([&] {
      for (const std::string& l : logger->Lines()) {
        if (l.find(from) != std::string::npos) found = l.substr(l.find(" ntripcaster ") + 13);
      }
      return !found.empty();
    })) << from;
    return found.substr(0, found.find("client connection closed"));
  }
  std::shared_ptr<ntripcaster::testing::CaptureLogger> logger = std::make_shared<ntripcaster::testing::CaptureLogger>();
};

TEST_F(NodeUsersTest, TheOnePluginUsingTheNodeOrItsAddressWhileShared) {
  const std::string source = "conntype=caster.ntripserver&connstr=127.0.0.1:0&mountpoint=A&auth=apw";
  ASSERT_FALSE(Load<SpPlgBase>(R"({"id":"nu-a","type":"plgs.spcpy","conf":{"subconf":")" + source +
                               R"(","pubconf":"conntype=caster.pub.ntripclient&connstr=127.0.0.1:0&mountpoint=A"}})")
                   .second);
  auto [ref, node] = ntripcaster::CasterNodeRef("127.0.0.1:0");
  ASSERT_TRUE(Eventually([&] { return !node->ListenAddr().empty(); }));
  const uint16_t port = ntripcaster::testing::PortOf(node->ListenAddr());
  EXPECT_TRUE(logger->Has("4 ntripcaster [nu-a]listen succ, network:tcp4, addr:" + node->ListenAddr()));
  // Both handles of one plugin: still that plugin.
  EXPECT_EQ(TableLine(port), "[nu-a]");

  const std::string second = R"({"id":"nu-b","type":"plgs.spcpy","conf":{"subconf":"conntype=testnode&addr=nu-in")";
  ASSERT_FALSE(Load<SpPlgBase>(second + R"(,"pubconf":"conntype=caster.pub.ntripclient&connstr=127.0.0.1:0&mountpoint=B"}})")
                   .second);
  EXPECT_EQ(TableLine(port), "[addr=127.0.0.1:0]");
  // The second lets go: the first is alone again.
  ASSERT_FALSE(Load<SpPlgBase>(second + "}}").second);
  EXPECT_EQ(TableLine(port), "[nu-a]");
  ref->ReleaseRef();
}

}  // namespace
}  // namespace plugin
