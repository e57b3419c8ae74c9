// The caster in a whole process: a stream copy plugin relays the NTRIP
// source of a mount point, taken by a caster source node, to the rovers of
// that mount point through a caster publisher node on the same port; a
// source and two rovers speak to it over loopback as station and rovers
// do, and the mount-point list plugin answers its status page.
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "quorin_testing.h"

namespace {

using quorin_testing::freePort;
using quorin_testing::httpDo;

// One NTRIP peer over loopback; reads give up after 30 s.
class NtripPeer {
 public:
  explicit NtripPeer(int port) : fd(quorin_testing::dialLoopback(port)), connected(fd >= 0) {
    timeval tv{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~NtripPeer() {
    if (fd >= 0) close(fd);
  }
  NtripPeer(const NtripPeer&) = delete;
  NtripPeer& operator=(const NtripPeer&) = delete;

  bool Send(std::string_view s) {
    for (; !s.empty();) {
      ssize_t n = send(fd, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // n bytes, fewer when the caster ends the connection first.
  std::string Recv(size_t n) {
    std::string out;
    char buf[8192];
    while (out.size() < n) {
      ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }

  const int fd;
  const bool connected;
};

std::string stationCapture() {
  std::ifstream in(std::string(QUORIN_TESTDATA) + "/rtcm/station-a.rtcm3", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class NtripCasterProcess : public quorin_testing::QuorinHost {
 protected:
  void SetUp() override {
    QuorinHost::SetUp();
    caster = freePort();
  }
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
  const std::string at = "127.0.0.1:" + std::to_string(caster);
  writeList(R"([{"id":"relay1","type":"plgs.spcpy","conf":{)"
            R"("subconf":"conntype=caster.ntripserver&connstr=)" + at + R"(&mountpoint=MP&auth=spw",)"
            R"("pubconf":"conntype=caster.pub.ntripclient&connstr=)" + at + R"(&mountpoint=MP"}},)"
            R"({"id":"mplst","type":"plgs.mplst","conf":{"list":[{"id":"MP","attr":"enctype=0"}]}}])");
  start();
  ASSERT_TRUE(eventually([&] { return NtripPeer(caster).connected; })) << output();

  const std::string rover = "GET /MP HTTP/1.0\r\nUser-Agent: NTRIP test\r\n\r\n";
  NtripPeer a(caster), b(caster);
  ASSERT_EQ(login(a, rover, 14), "ICY 200 OK\r\n\r\n");
  ASSERT_EQ(login(b, rover, 14), "ICY 200 OK\r\n\r\n");
  NtripPeer nobody(caster);
  EXPECT_EQ(login(nobody, "GET /OTHER HTTP/1.0\r\n\r\n", 100), "HTTP/1.0 401 Unauthorized");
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

  ASSERT_EQ(kill(pid, SIGINT), 0);
  int exitStatus = 0;
  ASSERT_EQ(waitpid(pid, &exitStatus, 0), pid);
  pid = -1;
  EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << output();
  // Closing the relay ended the rovers' connections.
  EXPECT_EQ(a.Recv(1), "");
}

}  // namespace
