// The outbound NTRIP nodes in a whole process: a stream copy plugin reads
// mount point MP1 of the process's own caster through an NTRIP client
// node and feeds it into mount point MP2 through an NTRIP source node; a
// station on MP1 reaches a rover on MP2 byte for byte, and the bridge's
// status page never shows a password.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "ntrip_peer.h"
#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;
using quorin_testing::NtripPeer;

class NtripOutboundProcess : public quorin_testing::QuorinHost {};

TEST_F(NtripOutboundProcess, ClientAndSourceNodesCarryOneMountPointIntoAnother) {
  // Both relays on one caster, on the port the system picks; the bridge
  // that dials it is added once that port is known.
  auto relay = [&](const std::string& id, const std::string& mp, const std::string& auth) {
    return R"({"id":")" + id + R"(","type":"plgs.spcpy","conf":{)"
           R"("subconf":"conntype=caster.ntripserver&connstr=127.0.0.1:0&mountpoint=)" + mp + "&auth=" + auth + R"(",)"
           R"("pubconf":"conntype=caster.pub.ntripclient&connstr=127.0.0.1:0&mountpoint=)" + mp + R"("}})";
  };
  const std::string relays = "[" + relay("relay1", "MP1", "spw1") + "," + relay("relay2", "MP2", "spw2");
  writeList(relays + "]");
  start();
  const int caster = awaitPort(quorin_testing::kCasterListens);
  ASSERT_TRUE(eventually([&] { return NtripPeer(caster).connected; })) << output();
  const std::string at = "127.0.0.1:" + std::to_string(caster);
  writeList(relays + "," + R"({"id":"bridge","type":"plgs.spcpy","conf":{)"
            R"("subconf":{"conntype":"ntripclient","connstr":"ntrip://rover:roverpw@)" + at + R"(/MP1",)"
            R"("blh":"30.5,114.4,25","reconnectMinInterval":"1s"},)"
            R"("pubconf":{"conntype":"ntripserver","connstr":"ntrip://spw2@)" + at + R"(/MP2"}}}])");

  // MP2 takes rovers once relay2's rover node has subscribed to the
  // caster, which may come after the caster listens: until then a rover
  // is refused with 401 and tries again.
  std::unique_ptr<NtripPeer> rover;
  std::string reply;
  ASSERT_TRUE(eventually([&] {
    rover = std::make_unique<NtripPeer>(caster);
    reply = rover->Send("GET /MP2 HTTP/1.0\r\nUser-Agent: NTRIP test\r\n\r\n") ? rover->Recv(14) : "";
    return reply == "ICY 200 OK\r\n\r\n";
  })) << reply << output();
  // Both outbound nodes have been accepted by the caster.
  std::string status;
  ASSERT_TRUE(eventually([&] {
    status = httpDo(port, "GET", "/plug/bridge/status?type=99&json=1").body;
    const size_t first = status.find("认证成功");
    return first != std::string::npos && status.find("认证成功", first + 1) != std::string::npos;
  })) << status;
  EXPECT_EQ(status.find("roverpw"), std::string::npos) << status;
  EXPECT_EQ(status.find("spw2"), std::string::npos) << status;

  const std::string frames = quorin_testing::stationCapture();
  ASSERT_GT(frames.size(), 40000u);
  NtripPeer station(caster);
  ASSERT_TRUE(station.Send("SOURCE spw1 /MP1\r\nSource-Agent: NTRIP test\r\n\r\n"));
  ASSERT_EQ(station.Recv(14), "ICY 200 OK\r\n\r\n");
  for (size_t off = 0; off < frames.size(); off += 997) ASSERT_TRUE(station.Send(frames.substr(off, 997)));
  EXPECT_TRUE(rover->Recv(frames.size()) == frames);

  EXPECT_EQ(signalAndWait(SIGINT), 0) << output();
}

}  // namespace
