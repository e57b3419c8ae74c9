// The caster in a whole process: a stream copy plugin relays the NTRIP
// source of a mount point, taken by a caster source node, to the rovers of
// that mount point through a caster publisher node on the same port; a
// source and two rovers speak to it over loopback as station and rovers
// do, and the mount-point list plugin answers its status page.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ntrip_peer.h"
#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;
using quorin_testing::NtripPeer;
using quorin_testing::stationCapture;

class NtripCasterProcess : public quorin_testing::QuorinHost {
 protected:
  // A peer whose head the caster answered with its first bytes, or with
  // the reply it ends the connection after.
  std::string login(NtripPeer& p, const std::string& head, size_t n) {
    EXPECT_TRUE(p.connected);
    EXPECT_TRUE(p.Send(head));
    return p.Recv(n);
  }
  int caster = 0;
};

TEST_F(NtripCasterProcess, SourceFramesReachTwoRoversByteForByteThroughTheRelay) {
  const std::string at = "127.0.0.1:0";
  writeList(R"([{"id":"relay1","type":"plgs.spcpy","conf":{)"
            R"("subconf":"conntype=caster.ntripserver&connstr=)" + at + R"(&mountpoint=MP&auth=spw",)"
            R"("pubconf":"conntype=caster.pub.ntripclient&connstr=)" + at + R"(&mountpoint=MP"}},)"
            R"({"id":"mplst","type":"plgs.mplst","conf":{"list":[{"id":"MP","attr":"enctype=0"}]}}])");
  start();
  caster = awaitPort(quorin_testing::kCasterListens);
  ASSERT_TRUE(eventually([&] { return NtripPeer(caster).connected; })) << output();

  const std::string rover = "GET /MP HTTP/1.0\r\nUser-Agent: NTRIP test\r\n\r\n";
  // MP takes rovers once the relay's publisher node has subscribed to the
  // caster, which may come after the caster listens: until then a rover
  // is refused with 401 and tries again.
  std::unique_ptr<NtripPeer> first;
  std::string reply;
  ASSERT_TRUE(eventually([&] {
    first = std::make_unique<NtripPeer>(caster);
    reply = login(*first, rover, 14);
    return reply == "ICY 200 OK\r\n\r\n";
  })) << reply << output();
  NtripPeer& a = *first;
  NtripPeer b(caster);
  ASSERT_EQ(login(b, rover, 14), "ICY 200 OK\r\n\r\n");
  // Rovers join the stream just after their "ICY 200 OK": the publisher
  // node counts them once they are in it.
  ASSERT_TRUE(eventually([&] {
    return httpDo(port, "GET", "/plug/relay1/status?type=99&json=1").body.find(",online:2/") != std::string::npos;
  })) << httpDo(port, "GET", "/plug/relay1/status?type=99&json=1").body;
  NtripPeer nobody(caster);
  EXPECT_EQ(login(nobody, "GET /OTHER HTTP/1.0\r\n\r\n", 100), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  NtripPeer wrong(caster);
  EXPECT_EQ(login(wrong, "SOURCE nope /MP\r\n\r\n", 100), "ERROR - Bad Password\r\n");

  NtripPeer table(caster);
  const std::string listed = login(table, "GET / HTTP/1.0\r\n\r\n", 4096);
  EXPECT_TRUE(listed.starts_with("SOURCETABLE 200 OK\r\n")) << listed;
  EXPECT_TRUE(listed.ends_with("\r\n\r\nSTR;MP;MP;UNKOWN;UNKOWN;0;UNKOWN;misc;CHN;0;0;0;1;;none;B;N;0;;;\r\nENDSOURCETABLE"))
      << listed;

  const std::string frames = stationCapture();
  ASSERT_GT(frames.size(), 40000u);
  NtripPeer src(caster);
  ASSERT_EQ(login(src, "SOURCE spw /MP\r\nSource-Agent: NTRIP test\r\n\r\n", 14), "ICY 200 OK\r\n\r\n");
  for (size_t off = 0; off < frames.size(); off += 997) ASSERT_TRUE(src.Send(frames.substr(off, 997)));
  EXPECT_TRUE(a.Recv(frames.size()) == frames);
  EXPECT_TRUE(b.Recv(frames.size()) == frames);

  auto st = httpDo(port, "GET", "/plug/mplst/status?type=99&json=1");
  EXPECT_EQ(st.status, 200);
  EXPECT_NE(st.body.find("\"now\""), std::string::npos) << st.body;

  EXPECT_EQ(signalAndWait(SIGINT), 0) << output();
  // Closing the relay ended the rovers' connections.
  EXPECT_EQ(a.Recv(1), "");
}

// The relay caster as an entry of the plugin list: one source per mount
// point, the first frames in the head's segment kept, heads with bare LF
// line ends answered, and every connect, refusal and close in the log.
TEST_F(NtripCasterProcess, RelayEntryTakesOneSourcePerMountPointAndLogsItsTraffic) {
  writeList(R"([{"id":"relay","type":"caster","conf":{"addr":"127.0.0.1:0",)"
            R"("ntripServerAuth":"spw","ntripClientAuth":"u:p"}}])");
  start();
  caster = awaitPort(quorin_testing::kCasterListens);
  ASSERT_TRUE(eventually([&] { return NtripPeer(caster).connected; })) << output();

  NtripPeer rover(caster);
  ASSERT_EQ(login(rover, "GET /MP HTTP/1.0\nUser-Agent: NTRIP test\nAuthorization: Basic dTpw\n\n", 14),
            "ICY 200 OK\r\n\r\n");
  NtripPeer stranger(caster);
  EXPECT_EQ(login(stranger, "GET /MP HTTP/1.0\r\nAuthorization: Basic eDp5\r\n\r\n", 100),
            "HTTP/1.0 401 Unauthorized\r\n\r\n");
  NtripPeer table(caster);
  EXPECT_TRUE(login(table, "GET /\r\n\r\n", 4096).starts_with("SOURCETABLE 200 OK\r\n"));

  // The rover joins the stream just after its "ICY 200 OK", and nothing
  // outside shows when: a first source's probes reaching it do.
  {
    NtripPeer probe(caster);
    ASSERT_EQ(login(probe, "SOURCE spw /MP\r\n\r\n", 14), "ICY 200 OK\r\n\r\n");
    ASSERT_TRUE(eventually([&] {
      char b = 0;
      return probe.Send("x") && recv(rover.fd, &b, 1, MSG_DONTWAIT | MSG_PEEK) == 1;
    }));
  }
  // Its mount point is free again once its close is logged.
  ASSERT_TRUE(eventually([&] { return output().find("client connection closed, cid:5,") != std::string::npos; }))
      << output();

  const std::string frames = stationCapture();
  ASSERT_GT(frames.size(), 40000u);
  NtripPeer src(caster);
  ASSERT_EQ(login(src, "SOURCE spw /MP\r\nSource-Agent: NTRIP test\r\n\r\n" + frames.substr(0, 997), 14),
            "ICY 200 OK\r\n\r\n");
  NtripPeer second(caster);
  EXPECT_EQ(login(second, "SOURCE spw /MP\r\nSource-Agent: NTRIP test\r\n\r\n", 100), "ERROR - Mount Point Taken\r\n");
  for (size_t off = 997; off < frames.size(); off += 997) ASSERT_TRUE(src.Send(frames.substr(off, 997)));
  std::string got;
  do {
    got = rover.Recv(1);  // the probes come first
  } while (got == "x");
  got += rover.Recv(frames.size() - 1);
  EXPECT_TRUE(got == frames);

  // Connection 1 was the probe for the listening port, 5 the first source.
  for (const char* line : {"rover connected, cid:2, mp:MP, user:u, peer:127.0.0.1:",
                           "rover refused, cid:3, mp:MP, user:x, peer:127.0.0.1:",
                           "reason:HTTP/1.0 401 Unauthorized",
                           "source connected, cid:6, mp:MP, peer:127.0.0.1:",
                           "source refused, cid:7, mp:MP, peer:127.0.0.1:",
                           "reason:mount point already fed",
                           "kind:rover, mp:MP, user:x, reason:AuthError, in:",
                           "kind:table, reason:RequestClose, in:9, out:"}) {
    EXPECT_TRUE(eventually([&] { return output().find(line) != std::string::npos; })) << line << "\n" << output();
  }
  shutdown(rover.fd, SHUT_RDWR);
  EXPECT_TRUE(eventually([&] {
    return output().find("kind:rover, mp:MP, user:u, reason:PeerClosed, in:") != std::string::npos;
  })) << output();
  EXPECT_EQ(signalAndWait(SIGINT), 0) << output();
}

}  // namespace
