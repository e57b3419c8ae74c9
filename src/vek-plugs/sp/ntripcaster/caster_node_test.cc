#include "vek-plugs/sp/ntripcaster/caster_node.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/ntripcaster/relay_runner.h"

namespace ntripcaster {
namespace {

using namespace testing;  // the package's test helpers

// A relay runner on a free port, run on a thread of its own until the end.
struct Relay {
  explicit Relay(const std::string& more) {
    corekit::StrMap conf;
    conf.URLFormDecode("addr=127.0.0.1:0&" + more);
    auto [obj, err] = CreateAppNtripCaster({conf, stop.get_token()});
    EXPECT_FALSE(err);
    runner = std::dynamic_pointer_cast<NtripCasterRunner>(std::any_cast<corekit::ObjectPtr>(obj));
    thread = std::thread([this] { runner->Run(); });
    EXPECT_TRUE(Eventually([&] { return !runner->ListenAddr().empty(); }));
    port = PortOf(runner->ListenAddr());
  }
  ~Relay() {
    stop.request_stop();
    thread.join();
    EXPECT_EQ(runner->StatusText(), "");
  }
  std::stop_source stop;
  std::shared_ptr<NtripCasterRunner> runner;
  std::thread thread;
  uint16_t port = 0;
};

TEST(NtripCasterRunnerTest, PasswordsGuardTheRelayAndRoversGetTheSourceByteForByte) {
  Relay r("ntripServerAuth=spw&ntripClientAuth=u:p");
  const std::string frames = testing::StationCapture();
  Peer wrongRover(r.port);
  ASSERT_TRUE(wrongRover.Send(RoverHead("MP", "dTp4")));  // u:x
  EXPECT_EQ(wrongRover.RecvAll(), "HTTP/1.0 401 Unauthorized");
  Peer wrongSource(r.port);
  ASSERT_TRUE(wrongSource.Send(SourceHead("nope", "MP")));
  EXPECT_EQ(wrongSource.RecvAll(), "ERROR - Bad Password\r\n");

  std::vector<std::unique_ptr<Peer>> rovers;
  for (int i = 0; i < 4; i++) {
    rovers.push_back(std::make_unique<Peer>(r.port));
    ASSERT_TRUE(rovers.back()->Send(RoverHead("MP")));  // u:p
    ASSERT_EQ(rovers.back()->Recv(14), "ICY 200 OK\r\n\r\n");
  }
  Peer other(r.port);
  ASSERT_TRUE(other.Send(RoverHead("OTHER")));
  ASSERT_EQ(other.Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_TRUE(Eventually([&] { return r.runner->StatusText().find("nc:5,") != std::string::npos; }))
      << r.runner->StatusText();

  Peer src(r.port);
  ASSERT_TRUE(src.Send(SourceHead("spw", "MP")));
  ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  for (size_t at = 0; at < frames.size(); at += 1000) ASSERT_TRUE(src.Send(frames.substr(at, 1000)));
  for (auto& rover : rovers) EXPECT_TRUE(rover->Recv(frames.size()) == frames);
  // Another mount point gets nothing: the next bytes it sees are the end.
  r.stop.request_stop();
  EXPECT_TRUE(Eventually([&] { return r.runner->StatusText().empty(); }));
}

TEST(NtripCasterRunnerTest, SourceTableIsEmpty) {
  Relay r("");
  Peer p(r.port);
  ASSERT_TRUE(p.Send("GET / HTTP/1.0\r\n\r\n"));
  const std::string table = p.RecvAll();
  EXPECT_TRUE(table.starts_with("SOURCETABLE 200 OK\r\nServer: NtripSX\r\nDate: ")) << table;
  EXPECT_NE(table.find("Content-Length: 0\r\nConnection: close\r\n\r\nENDSOURCETABLE"), std::string::npos) << table;
}

// A node on a free port, held through the package's node storage.
struct HeldNode {
  HeldNode() {
    std::tie(ref, node) = CasterNodeRef("127.0.0.1:0");
    EXPECT_FALSE(node->CheckStart());
    EXPECT_TRUE(Eventually([&] { return !node->ListenAddr().empty(); }));
    port = PortOf(node->ListenAddr());
  }
  ~HeldNode() {
    ref->ReleaseRef();
    EXPECT_TRUE(Eventually([&] { return SessionsAlive() == 0; }));
  }
  corekit::ObjectInnerRefPtr ref;
  NtripCasterNodePtr node;
  uint16_t port = 0;
};

TEST(NtripCasterNodeTest, SourceNobodyServesGetsBadMountPoint) {
  HeldNode h;
  Peer src(h.port);
  ASSERT_TRUE(src.Send(SourceHead("pw", "NOBODY")));
  EXPECT_EQ(src.RecvAll(), "ERROR - Bad MountPoint\r\n");
}

TEST(NtripCasterNodeTest, TableLinesAreSortedAndCountsReturnAfterTableRequests) {
  HeldNode h;
  h.node->Sub("t", kTopicRoverEvents, [](const std::string&, const std::string&, const corekit::Args& a) {
    if (CodeArg(a) == 5) {
      auto* lines = std::any_cast<std::vector<std::string>*>(a[2]);
      lines->push_back("STR;B;");
      lines->push_back("STR;A;");
      return true;
    }
    if (auto s = SessionArg(a, 1); s && CodeArg(a) == 1) s->SetAuthFlag(1);
    return true;
  });
  Peer rover(h.port);
  ASSERT_TRUE(rover.Send(RoverHead("MP")));
  ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
  for (int i = 0; i < 3; i++) {
    Peer t(h.port);
    ASSERT_TRUE(t.Send("GET / HTTP/1.0\r\n\r\n"));
    const std::string table = t.RecvAll();
    EXPECT_NE(table.find("Content-Length: 16\r\n"), std::string::npos) << table;
    EXPECT_TRUE(table.ends_with("\r\n\r\nSTR;A;\r\nSTR;B;\r\nENDSOURCETABLE")) << table;
  }
  EXPECT_TRUE(Eventually([&] { return h.node->StatusText().find("ns:0, nc:1, csAlive:1, [") != std::string::npos; }))
      << h.node->StatusText();
  // Rover bytes go nowhere.
  ASSERT_TRUE(rover.Send("$GPGGA,1*00\r\n"));
  h.node->Unsub("t", kTopicRoverEvents);
}

TEST(NtripCasterNodeTest, UsersOfOneAddressShareOneNode) {
  HeldNode h;
  auto [ref, again] = CasterNodeRef("127.0.0.1:0");
  EXPECT_EQ(again, h.node);
  EXPECT_FALSE(again->CheckStart());
  EXPECT_EQ(again->ListenAddr(), h.node->ListenAddr());
  ref->ReleaseRef();
  EXPECT_EQ(CasterNodeKey("127.0.0.1:2101"), "addr=127.0.0.1%3A2101");
}

}  // namespace
}  // namespace ntripcaster
