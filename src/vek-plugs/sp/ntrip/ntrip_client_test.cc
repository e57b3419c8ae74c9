/*
 * Drives clients against FakeUpstream and compares what the caster received with what the hooks
 * reported. The client works on its own thread, so the tests wait with Eventually before they
 * compare. Seen and dials are declared after the client and so destroyed before it; the
 * StopAndWait at the end makes sure that no hook still uses them.
 */
#include "vek-plugs/sp/ntrip/ntrip_client.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "corekit/clock.h"
#include "corekit/io_errors.h"
#include "vek-plugs/sp/ntrip/ntrip_testing.h"

namespace ntrip {
namespace {

using testing::Eventually;
using testing::FakeUpstream;

// What the hooks of a client saw, one line per call.
struct Seen {
  void Install(NtripClient& c) {
    c.OnResponseAuth = [this](NtripClient&, const std::string& reply, const corekit::Error& err) {
      add("auth|" + reply + "|" + (err ? err.Error() : ""));
    };
    c.OnRecvBuf = [this](NtripClient&, std::string bytes) { add("recv|" + bytes); };
    c.OnDisconnected = [this](NtripClient&, const std::string& reason) { add("dis|" + reason); };
  }
  void add(std::string l) {
    std::lock_guard lock(mu);
    lines.push_back(std::move(l));
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu);
    return lines;
  }
  size_t Count() { return Lines().size(); }
  std::mutex mu;
  std::vector<std::string> lines;  // guarded by mu
};

TEST(NtripClientTest, RequestHeadIsWrittenByteForByte) {
  struct Row {
    const char* name;
    std::string user, pass, agent, extra;
    std::string head;
  };
  // "u1:" encodes to dTE6 and "u1:p1" to dTE6cDE=. An empty agent selects the default name, and a
  // password without a user yields no Authorization line.
  const Row rows[] = {
      {"credentials", "u1", "p1", "", "", "GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP TarvoNtripClient\r\n"
                                            "Authorization: Basic dTE6cDE=\r\n\r\n"},
      {"empty password keeps the colon", "u1", "", "Rover/2", "", "GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP Rover/2\r\n"
                                                                 "Authorization: Basic dTE6\r\n\r\n"},
      {"no user, a hook line", "", "p1", "", "Ntrip-Version: Ntrip/1.0\r\n",
       "GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP TarvoNtripClient\r\nNtrip-Version: Ntrip/1.0\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeUpstream up("ICY 200 OK\r\n\r\n");
    NtripClient c;
    c.ConfigRemoteAddr(up.Addr());
    c.ConfigRequestService("MP1");
    c.ConfigUserPass(row.user, row.pass);
    c.ConfigUserAgent(row.agent);
    if (!row.extra.empty()) c.OnBuildRequestHead = [&](NtripClient&, corekit::BytesBuilder& b) { b.AppendStr(row.extra); };
    ASSERT_EQ(c.CheckStart(), 1);
    EXPECT_EQ(c.CheckStart(), 0);
    ASSERT_TRUE(Eventually([&] { return !up.Heads().empty(); }));
    EXPECT_EQ(up.Heads()[0], row.head);
    EXPECT_TRUE(Eventually([&] { return c.GetLatestRequestRawHead() == row.head; }));
    c.StopAndWait();
  }
}

TEST(NtripClientTest, ConnectStringAndIntervalSettings) {
  NtripClient c;
  // The password is all that follows the first colon, p:w, and the mount point ends at the first
  // slash. The same text again changes nothing, so the second call returns false.
  EXPECT_TRUE(c.ConfigConnectString("ntrip://u1:p:w@127.0.0.1:2101/MP1/extra"));
  EXPECT_FALSE(c.ConfigConnectString("ntrip://u1:p:w@127.0.0.1:2101/MP1/extra"));
  EXPECT_EQ(c.GetRemoteAddr(), "127.0.0.1:2101");
  EXPECT_EQ(c.GetUser(), "u1");
  EXPECT_EQ(c.GetRequestService(), "MP1");
  // No dial has been made, so nothing stands between the @ and the slash.
  EXPECT_EQ(c.ConnString(false), "u1:p:w@/MP1");
  EXPECT_EQ(c.ConnString(true), "u1:***@/MP1");
  c.ConfigReconnectMinInterval(50 * corekit::Millisecond);
  EXPECT_EQ(c.ReconnectMinInterval(), corekit::Second);
  c.ConfigReconnectMinInterval(5 * corekit::Second);
  EXPECT_EQ(c.ReconnectMinInterval(), 5 * corekit::Second);
}

TEST(NtripClientTest, AcceptanceAndDataInOneSegmentThenStopEndsOnce) {
  FakeUpstream up("ICY 200 OK\r\n\r\nDATA1", true);
  NtripClient c;
  Seen seen;
  seen.Install(c);
  c.ConfigRemoteAddr(up.Addr());
  c.ConfigRequestService("MP");
  c.CheckStart();
  // Two lines, auth and recv: the reader cuts the reply after its first line end, drops the blank
  // line and hands on DATA1.
  ASSERT_TRUE(Eventually([&] { return seen.Count() == 2; }));
  EXPECT_EQ(c.AuthState(), 1);
  EXPECT_TRUE(c.Connected());
  ASSERT_TRUE(up.Send("DATA2"));
  ASSERT_TRUE(Eventually([&] { return seen.Count() == 3; }));
  EXPECT_FALSE(c.WriteBuf("$GPGGA\r\n"));
  c.StopAndWait();
  EXPECT_FALSE(c.Started());
  // RequestStop records its reason before it closes, so the read error that follows does not show.
  EXPECT_EQ(seen.Lines(), (std::vector<std::string>{"auth|ICY 200 OK\r\n|", "recv|DATA1", "recv|DATA2", "dis|Stop"}));
  EXPECT_EQ(c.WriteBuf("x"), corekit::ErrClosedPipe);
}

TEST(NtripClientTest, Http11StatusLineIsNoAcceptance) {
  FakeUpstream up("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
  NtripClient c;
  Seen seen;
  seen.Install(c);
  c.ConfigRemoteAddr(up.Addr());
  // Keeps a second dial out of the recorded lines.
  c.ConfigReconnectMinInterval(corekit::Hour);
  c.CheckStart();
  // The first line lacks ICY 200 OK and matches no refusal, so reading goes on until the caster
  // closes; the state stays 0 and the whole reply becomes the reason.
  ASSERT_TRUE(Eventually([&] { return seen.Count() == 2; }));
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
  EXPECT_EQ(seen.Lines(), (std::vector<std::string>{"auth|" + reply + "|", "dis|" + reply}));
  EXPECT_EQ(c.AuthState(), 0);
  c.StopAndWait();
}

TEST(NtripClientTest, OversizedReplyIsClosedAndRetriedAtTheReconnectPace) {
  // Reconnect times follow this clock, while pause waits in real time, so the client keeps asking
  // whether a dial is due even with the clock still.
  corekit::ScopedTestClock clock;
  // A source table that never ends and a caster that never closes.
  FakeUpstream up("SOURCETABLE 200 OK\r\n" + std::string(9000, 's'), true);
  NtripClient c;
  Seen seen;
  seen.Install(c);
  std::atomic<int> dials{0};
  c.OnBeforeConnect = [&](NtripClient&, corekit::SteadyTime) {
    dials.fetch_add(1);
    return true;
  };
  c.ConfigRemoteAddr(up.Addr());
  c.ConfigReconnectMinInterval(5 * corekit::Second);
  c.CheckStart();
  ASSERT_TRUE(Eventually([&] { return up.ClosedByClient() == 1; }));
  // The socket is closed before OnDisconnected runs, so the second line can come later than the
  // caster's count.
  ASSERT_TRUE(Eventually([&] { return seen.Count() == 2; }));
  // The reply has 20 + 9000 bytes; reading stops at 8192.
  EXPECT_TRUE(seen.Lines()[0].ends_with("|应答超过8192字节")) << seen.Lines()[0].substr(0, 40);
  // The clock stands still: no new dial until the interval has passed.
  for (int round = 2; round <= 3; round++) {
    EXPECT_EQ(dials.load(), round - 1);
    // The client may still be taking in the last close when the clock moves
    // on, and then waits from there: the clock is nudged on until it dials.
    ASSERT_TRUE(Eventually([&] {
      // Once the round's dial has begun the clock rests, so a round makes one dial: in round 2 the
      // count goes from 1 to 2.
      if (dials.load() < round) clock.Advance(5 * corekit::Second);
      return up.ClosedByClient() == round;
    }));
    EXPECT_EQ(dials.load(), round);
    EXPECT_EQ(up.Connections(), round);
  }
  c.StopAndWait();
}

}  // namespace
}  // namespace ntrip
