/*
 * Checks the lines a running caster hands to its traffic sink by playing logins, refusals and
 * closes and comparing the full text. Connection ids are counted along with the caster's, so the
 * peers have to connect one at a time.
 */
#include "vek-plugs/sp/ntripcaster/traffic_logger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vek-plugs/sp/ntripcaster/caster_testing.h"

namespace ntripcaster {
namespace {

using namespace testing;  // the package's test helpers

TEST(TrafficLoggerTest, EveryLoginRefusalAndCloseIsOneLine) {
  Served s;
  auto sink = std::make_shared<SinkLines>();
  s.caster->logger = std::make_shared<TrafficLogger>(sink);
  // The verdict depends on the mount point alone: "MP" gets in, "GONE" is a bad mount point, and
  // "PAUSED" and "SRC" fall through to 3.
  s.front->decide = [](const NtripRequestHead& h, bool) {
    return static_cast<int8_t>(h.Mp == "MP" ? kAuthAccepted : h.Mp == "GONE" ? kAuthBadMountPoint : 3);
  };
  s.front->why["PAUSED"] = "帐号暂停使用";
  s.Start();
  EXPECT_TRUE(sink->Has("listen succ, network:tcp4, addr:" + s.caster->ListenAddr()));

  const std::string head = RoverHead("MP");  // u:p
  Peer rover(s.port);
  ASSERT_TRUE(rover.Send(head));
  ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
  // Read while the socket is open, as the close line is compared after Close.
  const std::string peer = rover.LocalAddr();
  EXPECT_TRUE(sink->Has("rover connected, cid:1, mp:MP, user:u, peer:" + peer));
  rover.Close();
  EXPECT_TRUE(sink->Has(corekit::Sprintf(
      "client connection closed, cid:1, from:%s, kind:rover, mp:MP, user:u, reason:PeerClosed, in:%d, out:14", peer,
      head.size())));

  struct Row {
    std::string head;
    std::string refused;  // the login's line after the peer; "" for none
    std::string closed;   // the close line after the peer
  };
  // The out values are reply lengths with their line ends: 22 + 2 for "ERROR - Bad MountPoint", 20
  // + 2 for "ERROR - Bad Password". "PAUSED" has 29, the length of the plain 401 reply, so its own
  // reason is only logged. In the last row CR and LF become one blank each, and the user ends at
  // the colon.
  const Row rows[] = {
      {RoverHead("GONE"), "rover refused, cid:%d, mp:GONE, user:u, peer:%s, reason:ERROR - Bad MountPoint",
       "kind:rover, mp:GONE, user:u, reason:AuthError, in:%d, out:24"},
      {RoverHead("PAUSED"), "rover refused, cid:%d, mp:PAUSED, user:u, peer:%s, reason:帐号暂停使用",
       "kind:rover, mp:PAUSED, user:u, reason:AuthError, in:%d, out:29"},
      {SourceHead("pw", "SRC"), "source refused, cid:%d, mp:SRC, peer:%s, reason:ERROR - Bad Password",
       "kind:source, mp:SRC, reason:AuthError, in:%d, out:22"},
      {"GET / HTTP/1.0\r\n\r\n", "", "kind:table, reason:RequestClose, in:%d, out:0"},
      {"HTTP/1.0 200 OK\r\n\r\n", "", "reason:ParseError, in:%d, out:0"},
      // "ev\r\n[INFO] x:y" as the user: one line still.
      {RoverHead("GONE", "ZXYNCltJTkZPXSB4Onk="),
       "rover refused, cid:%d, mp:GONE, user:ev  [INFO] x, peer:%s, reason:ERROR - Bad MountPoint",
       "kind:rover, mp:GONE, user:ev  [INFO] x, reason:AuthError, in:%d, out:24"},
  };
  // The rover above was connection 1, so the first row is 2.
  uint64_t cid = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.head);
    cid++;
    Peer p(s.port);
    ASSERT_TRUE(p.Send(r.head));
    // Reads until the caster has closed the connection, so the rows do not overlap.
    p.RecvAll();
    const std::string from = p.LocalAddr();
    if (!r.refused.empty()) {
      EXPECT_TRUE(sink->Has(corekit::Sprintf(r.refused, cid, from)));
    }
    // Formatted in two parts because closed takes only the number of bytes received, the length of
    // the head.
    EXPECT_TRUE(sink->Has(corekit::Sprintf("client connection closed, cid:%d, from:%s, ", cid, from) +
                          corekit::Sprintf(r.closed, r.head.size())))
        << ::testing::PrintToString(sink->Lines());
  }
}

}  // namespace
}  // namespace ntripcaster
