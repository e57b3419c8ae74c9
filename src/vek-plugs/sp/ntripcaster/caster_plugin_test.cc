#include "vek-plugs/sp/ntripcaster/caster_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "corekit/factory/factory.h"
#include "corekit/held_port_testing.h"
#include "hux/goutils/utils/logger_default.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/ntripcaster/register.h"

namespace ntripcaster {
namespace {

using namespace testing;  // the package's test helpers

// A plugin made through the factory and run on a thread of its own.
struct Running {
  Running(const std::string& addr, std::shared_ptr<testing::StandIn> front, corekit::StrMap conf = {}) {
    Register();
    conf["addr"] = addr;
    auto [obj, err] = factory::CreateInstance("stellix.caster", {conf, stop.get_token(),
                                                                 std::shared_ptr<NtripCasterHandler>(front)});
    EXPECT_FALSE(err);
    plugin = std::dynamic_pointer_cast<NtripCasterPlugin>(std::any_cast<corekit::ObjectPtr>(obj));
    EXPECT_EQ(plugin->GetStatus({}), "c:0, aliveN:0");
    thread = std::thread([this] { plugin->Run(); });
    EXPECT_TRUE(Eventually([&] { return !plugin->ListenAddr().empty(); }));
  }
  ~Running() { Stop(); }
  void Stop() {
    stop.request_stop();
    if (thread.joinable()) thread.join();
  }
  std::stop_source stop;
  std::shared_ptr<NtripCasterPlugin> plugin;
  std::thread thread;
};

TEST(NtripCasterPluginTest, CreationTakesSettingsTokenAndHandler) {
  Register();
  corekit::StrMap conf;
  std::stop_source stop;
  auto handler = std::shared_ptr<NtripCasterHandler>(std::make_shared<testing::StandIn>());
  for (const corekit::Args& args : {corekit::Args{}, corekit::Args{conf, stop.get_token()},
                                    corekit::Args{std::string("addr=:2101"), stop.get_token(), handler},
                                    corekit::Args{conf, int64_t{1}, handler}}) {
    EXPECT_EQ(factory::CreateInstance("stellix.caster", args).second.Error(), "无效的参数");
  }
  EXPECT_FALSE(factory::CreateInstance("stellix.caster", {conf, stop.get_token(), handler}).second);
}

TEST(NtripCasterPluginTest, RunServesTheHandlerUntilCancelledAndOpenRoversGoOn) {
  auto front = std::make_shared<testing::StandIn>();
  // Held below the ephemeral range: the second plugin takes it again.
  const corekit::testing::HeldPort held;
  auto first = std::make_unique<Running>(held.Addr(), front);
  const std::string addr = first->plugin->ListenAddr();
  const uint16_t port = PortOf(addr);
  std::vector<std::unique_ptr<Peer>> rovers;
  for (int i = 0; i < 3; i++) {
    rovers.push_back(std::make_unique<Peer>(port));
    ASSERT_TRUE(rovers.back()->Send(RoverHead("MP")));
    ASSERT_EQ(rovers.back()->Recv(14), "ICY 200 OK\r\n\r\n");
  }
  EXPECT_EQ(first->plugin->GetStatus({}), "c:3, aliveN:3");
  first->Stop();
  // A new plugin on the same address listens once the old one let go;
  // the old rovers keep their connections and their events.
  Running second(addr, front);
  EXPECT_EQ(second.plugin->ListenAddr(), addr);
  ClientPtr c = front->Sessions().at(0)->c.lock();
  ASSERT_TRUE(c);
  ASSERT_FALSE(c->PostBuf("still"));
  c.reset();
  EXPECT_EQ(rovers[0]->Recv(5), "still");
  rovers[0]->Close();
  EXPECT_TRUE(Eventually([&] { return front->Has("C6 1 PeerClosed"); }));
  rovers.clear();
  EXPECT_TRUE(Eventually([&] { return first->plugin->GetStatus({}) == "c:0, aliveN:0"; }));
}

// A front end that also keeps the engine's traffic lines.
struct SinkFront : testing::StandIn, SinkLines {};

TEST(NtripCasterPluginTest, RoverSocketsGetTheSetSendBufferAndTheHandlersSinkTheTrafficLines) {
  auto front = std::make_shared<SinkFront>();
  Running r("127.0.0.1:0", front, {{"roverSendBuffer", "100000"}});
  const uint16_t port = PortOf(r.plugin->ListenAddr());
  Peer rover(port);
  ASSERT_TRUE(rover.Send(RoverHead("MP")));
  ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
  EXPECT_TRUE(front->SinkLines::Has("rover connected, cid:1, mp:MP, user:u, peer:" + rover.LocalAddr()));
  ClientPtr c = front->Sessions().at(0)->c.lock();
  ASSERT_TRUE(c);
  // As the kernel counts it: twice what was set, and far below its own
  // sizing of a busy socket.
  EXPECT_GE(c->SendBufferSize(), 100000);
  EXPECT_LE(c->SendBufferSize(), 200000);
}

// With several front ends in one process, the process log tells their
// traffic apart by the owner's id; the owner's own page needs none.
TEST(NtripCasterPluginTest, ProcessLogTrafficLinesStartWithTheOwnersID) {
  auto logger = std::make_shared<CaptureLogger>();
  utils::SetLogger(logger);
  for (const std::string owner : {"front1", ""}) {
    SCOPED_TRACE(owner);
    auto front = std::make_shared<SinkFront>();
    Running r("127.0.0.1:0", front, {{kConfOwner, owner}});
    Peer rover(PortOf(r.plugin->ListenAddr()));
    ASSERT_TRUE(rover.Send(RoverHead("MP")));
    ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
    const std::string line = "rover connected, cid:1, mp:MP, user:u, peer:" + rover.LocalAddr();
    const std::string named = owner.empty() ? "" : "[" + owner + "]";
    EXPECT_TRUE(logger->Has("4 ntripcaster " + named + line)) << ::testing::PrintToString(logger->Lines());
    EXPECT_TRUE(front->SinkLines::Has(line));
  }
  utils::SetLogger(std::make_shared<utils::DefaultLogger>());
}

}  // namespace
}  // namespace ntripcaster
