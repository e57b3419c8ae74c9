// The caster in a whole process: a stream copy plugin relays the NTRIP
// source of a mount point, taken by a caster source node, to the rovers of
// that mount point through a caster publisher node on the same port; a
// source and two rovers speak to it over loopback as station and rovers
// do, and the mount-point list plugin answers its status page.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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


// Settings edited in place while a station streams and a rover reads: a
// table of edits, each undone again, for every plugin type that takes a
// station or rovers on a caster node. After each, a station with the
// password then in force is accepted and a rover of the account then in
// force gets its bytes.
struct RelaySettings {
  std::string stationPass = "spw";
  bool recvTimeout = false;
  bool maxOnline = false;
  std::string roverPass = "rp";
};

struct RelayEdit {
  const char* name;
  void (*apply)(RelaySettings&);
};

const RelayEdit kRelayEdits[] = {
    {"station password", [](RelaySettings& s) { s.stationPass = "spw2"; }},
    {"recvtimeout", [](RelaySettings& s) { s.recvTimeout = true; }},
    {"rover maxonline", [](RelaySettings& s) { s.maxOnline = true; }},
    {"rover password", [](RelaySettings& s) { s.roverPass = "rp2"; }},
};

struct RelayType {
  const char* name;
  // The list of one plugin on the station's and the rovers' ports.
  std::string (*list)(int stationPort, int roverPort, const RelaySettings& s);
  bool onePort;
};

std::string copyList(int stationPort, int roverPort, const RelaySettings& s) {
  return R"([{"id":"relay1","type":"plgs.spcpy","conf":{)"
         R"("subconf":"conntype=caster.ntripserver&connstr=127.0.0.1:)" + std::to_string(stationPort) +
         "&mountpoint=MP&auth=" + s.stationPass + (s.recvTimeout ? "&recvtimeout=299" : "") + R"(",)"
         R"("pubconf":"conntype=caster.pub.ntripclient&connstr=127.0.0.1:)" + std::to_string(roverPort) +
         "&mountpoint=MP&auth=u:" + s.roverPass + (s.maxOnline ? "&maxonline=5000" : "") + R"("}}])";
}

std::string casterList(int stationPort, int, const RelaySettings& s) {
  // The relay caster has no rover bound: its edits stand in with the
  // source's keep-alive.
  return R"([{"id":"relay1","type":"caster","conf":{"addr":"127.0.0.1:)" + std::to_string(stationPort) + R"(",)" +
         (s.recvTimeout ? R"("ntripServerRecvTimeout":299,)" : "") +
         (s.maxOnline ? R"("ntripServerKeepAlive":61,)" : "") + R"("ntripServerAuth":")" + s.stationPass +
         R"(","ntripClientAuth":"u:)" + s.roverPass + R"("}}])";
}

const RelayType kRelayTypes[] = {
    {"copy on one port", copyList, true},
    {"copy on two ports", copyList, false},
    {"relay caster", casterList, true},
};

std::string basicAuth(const std::string& userPass) {
  static const char* const k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < userPass.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(userPass[i]) << 16;
    if (i + 1 < userPass.size()) v |= static_cast<uint8_t>(userPass[i + 1]) << 8;
    if (i + 2 < userPass.size()) v |= static_cast<uint8_t>(userPass[i + 2]);
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < userPass.size() ? k[(v >> 6) & 63] : '=';
    out += i + 2 < userPass.size() ? k[v & 63] : '=';
  }
  return out;
}

class RelayEditProcess : public NtripCasterProcess, public ::testing::WithParamInterface<RelayType> {
 protected:
  // A station and a rover as the settings admit them, the rover reading
  // what the station sends after it was told "ICY 200 OK". The station of
  // the step before goes on while it is served: the edit may cut it, once,
  // and then it comes again as stations do.
  void serve(const RelaySettings& s, const std::string& step) {
    std::string failed;
    // While the listener is not back, a try is one more refusal.
    auto attempt = [&](std::unique_ptr<NtripPeer>& p, int at, const std::string& head, const char* who) {
      p = std::make_unique<NtripPeer>(at);
      timeval tv{5, 0};
      setsockopt(p->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      const std::string reply = p->connected && p->Send(head) ? p->Recv(14) : "not connected";
      failed = std::string(who) + " got " + reply;
      return reply == "ICY 200 OK\r\n\r\n";
    };
    auto served = [&] {
      if (!station && !attempt(station, stationPort,
                               "SOURCE " + s.stationPass + " /MP\r\nSource-Agent: NTRIP test\r\n\r\n", "the station")) {
        station.reset();
        return false;
      }
      if (!attempt(rover, roverPort,
                   "GET /MP HTTP/1.0\r\nAuthorization: Basic " + basicAuth("u:" + s.roverPass) + "\r\n\r\n",
                   "the rover")) {
        return false;
      }
      const std::string block = frames.substr(sent % (frames.size() - 997), 997);
      sent += 997;
      const std::string got = station->Send(block) ? rover->Recv(block.size()) : "";
      failed = "the rover got " + std::to_string(got.size()) + " of " + std::to_string(block.size()) + " bytes";
      if (got != block) station.reset();
      return got == block;
    };
    EXPECT_TRUE(eventually(served)) << step << ": " << failed;
  }

  std::unique_ptr<NtripPeer> station, rover;
  int stationPort = 0, roverPort = 0;
  std::string frames = quorin_testing::stationCapture();
  size_t sent = 0;
};

TEST_P(RelayEditProcess, EveryEditAndItsUndoLeavesTheStationAcceptedAndTheRoverServed) {
  const RelayType& type = GetParam();
  quorin_testing::HeldPort a, b;
  stationPort = a.port();
  roverPort = type.onePort ? a.port() : b.port();
  ASSERT_NE(stationPort, 0);
  ASSERT_NE(roverPort, 0);
  ASSERT_GT(frames.size(), 4000u);
  const RelaySettings base;
  writeList(type.list(stationPort, roverPort, base));
  start();
  serve(base, "start");
  for (int round = 0; round < 3; round++) {
    for (const RelayEdit& e : kRelayEdits) {
      for (bool undo : {false, true}) {
        RelaySettings s;
        if (!undo) e.apply(s);
        writeList(type.list(stationPort, roverPort, s));
        ASSERT_EQ(httpDo(port, "POST", "/sys/reload").body, R"({"code":0})");
        serve(s, std::string(e.name) + (undo ? " undone" : "") + ", round " + std::to_string(round));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, RelayEditProcess, ::testing::ValuesIn(kRelayTypes),
                         [](const ::testing::TestParamInfo<RelayType>& i) {
                           std::string n = i.param.name;
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

}  // namespace
