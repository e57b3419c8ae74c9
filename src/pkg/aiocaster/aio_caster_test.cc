#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "corekit/clock.h"
#include "corekit/factory/factory.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gis/nmea.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/station_1005.h"
#include "hux/goutils/gnss/station_capture_testing.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/goutils/utils/bytes_builder.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgbase/status_page.h"
#include "pkg/aiocaster/aio_plugin.h"
#include "pkg/aiocaster/register.h"
#include "pkg/aiocaster/rover_session.h"
#include "pkg/frontbase/account_texts.h"
#include "pkg/frontbase/front_testing.h"
#include "pkg/vekcomm/register.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/sputils/sp_testing.h"

namespace aiocaster {
namespace {

using ntripcaster::testing::Eventually;
using ntripcaster::testing::Peer;
using sputils::testing::TestNode;

using frontbase::testing::RoverHead;
using frontbase::testing::StandInAuth;

// Encode gives the sentence without its line end, which a rover sends and the helper adds.
std::string gga(double lat, double lng, double h) {
  gis::NMEA rec;
  rec.InitNMEA0183();
  rec.SetLat(lat);
  rec.SetLng(lng);
  rec.SetHeight(h);
  return rec.Encode() + "\r\n";
}

// A GGA due north of (lat, lng) whose position, as the sentence carries
// it, lies between metres and metres + 0.5 from the one of gga(lat, lng).
std::string ggaNorthBy(double lat, double lng, double metres) {
  // A sentence carries rounded coordinates, so distances are measured between positions read back
  // from the text, as the server sees them. The last two characters cut off are the line end added
  // by gga.
  auto parsed = [](const std::string& text) {
    gis::NMEA rec;
    rec.ParseText(text.substr(0, text.size() - 2));
    return rec;
  };
  const gis::NMEA from = parsed(gga(lat, lng, 25));
  // 111319.5 m is one degree on a circle of radius 6378137 m, which gives only a first guess. The
  // loop tries offsets from 10 m below to 10 m above in steps of 5 cm and lets the measured
  // distance decide.
  for (double d = metres - 10; d < metres + 10; d += 0.05) {
    const std::string text = gga(lat + d / 111319.5, lng, 25);
    const gis::NMEA to = parsed(text);
    const double got = gis::CalcuDis(to.GetLng(), to.GetLat(), from.GetLng(), from.GetLat());
    if (got >= metres && got < metres + 0.5) return text;
  }
  ADD_FAILURE() << "no sentence at " << metres << " m";
  return "";
}

// The frames of the station capture in order.
std::vector<std::string> captureFrames() {
  const std::string cap = gnss::testing::ReadStationCapture();
  std::vector<std::string> out;
  // The walk trusts the length fields and does not look for a preamble, so the bytes must begin at
  // a frame boundary.
  for (size_t i = 0; i + 6 <= cap.size();) {
    // The payload length is 10 bits, the low two of the second byte and all of the third; header
    // and CRC add 6. Bytes D3 00 13 give 19 + 6 = 25, the size of a 1005 frame.
    const size_t len = ((static_cast<uint8_t>(cap[i + 1]) & 3) << 8 | static_cast<uint8_t>(cap[i + 2])) + 6;
    out.push_back(cap.substr(i, len));
    i += len;
  }
  return out;
}

// Message numbers of the frames in a byte stream.
std::vector<int64_t> msgIds(std::string_view bytes) {
  std::vector<int64_t> ids;
  for (size_t i = 0; i + 6 <= bytes.size();) {
    const size_t len = ((static_cast<uint8_t>(bytes[i + 1]) & 3) << 8 | static_cast<uint8_t>(bytes[i + 2])) + 6;
    // Bit 24 is the first after the three header bytes. A last frame cut short is still listed if
    // at least 6 of its bytes are there.
    ids.push_back(gnss::GetRtcmMsgId(bytes.substr(i, len), 24));
    i += len;
  }
  return ids;
}

class AioCasterTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    // The types are registered once per process, while the registry set-up and the account plugin
    // below are made anew for each test.
    static std::once_flag once;
    std::call_once(once, [] {
      Register();
      vekcomm::Register();
      sputils::testing::RegisterTestNodes();
      frontbase::testing::RegisterStandInAuth();
    });
    RegistryTest::SetUp();
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"auth1","type":"test.auth"})").err);
    // A plain pointer that does not keep the plugin alive; the registry holds it.
    auth = dynamic_cast<StandInAuth*>(plgbase::FindPlug("auth1").get());
  }

  // The front end with the settings (JSON members), listening on a free
  // loopback port.
  void Start(const std::string& extra) {
    // Test nodes are looked up by address, so each Start gets one of its own ("up1", "up2") and
    // does not see the subscriptions of an earlier Start in the same test.
    const std::string up = "up" + std::to_string(++seq);
    upAddr = up;
    // {{blh}} becomes the rover's position, so the subscription topic tells where the front end
    // believes the rover to be. extra is empty or starts with a comma.
    const std::string conf = R"({"id":"aio1","type":"plgs.aio.caster","conf":{"addr":"127.0.0.1:0","auth":"auth1",)"
                             R"("bypass":[{"id":"g1","default":true,"list":[{"id":"m1","connstr":"conntype=testnode&addr=)" +
                             up + R"(&topic={{blh}}"}]}])" + extra + "}}";
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(conf).err);
    plg = std::dynamic_pointer_cast<CasterGWPlg>(plgbase::FindPlug("aio1"));
    ASSERT_TRUE(plg);
    // The reload returns before the socket listens, and the port chosen for ":0" is known only
    // afterwards.
    ASSERT_TRUE(Eventually([&] { return plg->Adapter() && !plg->Adapter()->ListenAddr().empty(); }));
    port = ntripcaster::testing::PortOf(plg->Adapter()->ListenAddr());
  }

  std::shared_ptr<TestNode> Upstream() { return Node(upAddr); }
  static std::shared_ptr<TestNode> Node(const std::string& addr) { return sputils::testing::Newest(addr); }
  static void LogIn(Peer& rover) {
    // A failed ASSERT in a helper ends the helper alone; the test goes on and fails at a later
    // step as well.
    ASSERT_TRUE(rover.Send(RoverHead("alice", "pw")));
    ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
  }
  // The rover's position sent and its upstream subscribed: the topic.
  std::string Served(Peer& rover) {
    const std::string topic = "30.500000,114.400000,25.00";
    EXPECT_TRUE(rover.Send(gga(30.5, 114.4, 25)));
    AwaitSubscribed(topic);
    return topic;
  }
  // Waits for the rover's subscription to the upstream under topic.
  void AwaitSubscribed(const std::string& topic) {
    // The count must be exactly 1, so this does not suit two rovers at the same position.
    ASSERT_TRUE(Eventually([&] { return Upstream() && Upstream()->hub.GetChannelSessionCount(topic) == 1; })) << topic;
  }
  // Sends one block and waits until the session has handled it: each block
  // is looked at for one GGA only.
  void SendBlock(Peer& rover, const std::string& block) {
    // sent adds up the blocks of one session and is compared with the session's own total, so a
    // test that opens another rover sets it back to 0 first. The login request is not part of
    // either number.
    sent += block.size();
    ASSERT_TRUE(rover.Send(block));
    ASSERT_TRUE(Eventually([&] {
      auto sessions = plg->Adapter()->Sessions<NtripSession>();
      // The byte count alone could match before the block has been worked through; the debug mark
      // at the end shows that the handling is finished.
      return sessions.size() == 1 && sessions[0]->recvBytes.load() == static_cast<int64_t>(sent) &&
             sessions[0]->RowFields().debugMsg.ends_with("data-9");
    }));
  }
  // The texts of the message page.
  std::string History() {
    std::string out;
    auto list = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(
        plg->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=98"))));
    list->Range([&](const corekit::Args& v) {
      for (const auto& a : v) out += (std::any_cast<std::string>(&a) ? *std::any_cast<std::string>(&a) : "") + "\n";
      return true;
    });
    return out;
  }
  // The leading 0 is the code of a data event. The upstream node must exist already, so call this
  // after the rover has been served.
  void Feed(const std::string& topic, std::string_view bytes) {
    Upstream()->hub.Pub(topic, 0, corekit::MakeArgs(int64_t{0}, corekit::Bytes(bytes)));
  }

  StandInAuth* auth = nullptr;
  std::shared_ptr<CasterGWPlg> plg;
  uint16_t port = 0;
  int seq = 0;
  size_t sent = 0;
  std::string upAddr;
};

TEST_F(AioCasterTest, ARoverLogsInGetsItsUpstreamAndLogsOut) {
  auth->reply = "extmsg=0";
  Start(R"(,"decodeLvl":0)");
  {
    Peer rover(port);
    LogIn(rover);
    const std::string topic = Served(rover);
    Feed(topic, "level0 bytes");
    // At decode level 0 the bytes pass unchanged, even though they are no RTCM frame.
    EXPECT_EQ(rover.Recv(12), "level0 bytes");
    // Declared after the rover, so it is released before the rover's socket closes at the end of
    // the block and the logout can be recorded.
    std::lock_guard l(auth->mu);
    ASSERT_EQ(auth->logins.size(), 1u);
    corekit::StrMap m;
    m.URLFormDecode(auth->logins[0]);
    EXPECT_EQ(m["reqservice"], "MP1");
    EXPECT_EQ(m["useragent"], "tester");
    EXPECT_EQ(m["pinginterval"], "60000");
    // Only the address is compared, since the rover's port differs from run to run.
    EXPECT_EQ(m["from"].substr(0, 9), "127.0.0.1");
    ASSERT_EQ(auth->pings.size(), 1u);
    EXPECT_EQ(auth->pings[0].find("pass"), std::string::npos);
  }
  // Leaving the block closed the rover's socket, which must bring both the logout and the end of
  // the upstream subscription.
  ASSERT_TRUE(Eventually([&] { return auth->Logouts().size() == 1; }));
  EXPECT_TRUE(Eventually([&] { return Upstream()->hub.GetChannelSessionCount("30.500000,114.400000,25.00") == 0; }));
}

TEST_F(AioCasterTest, AConnectedRoverIsPingedOnItsOwnTimerWithItsByteCounts) {
  Start(R"(,"decodeLvl":0)");
  corekit::ScopedTestClock clock;
  Peer rover(port);
  LogIn(rover);
  const std::string topic = Served(rover);
  Feed(topic, "level0 bytes");
  EXPECT_EQ(rover.Recv(12), "level0 bytes");
  // One GGA, then the rover only reads: the pings go on, one per gap.
  ASSERT_TRUE(Eventually([&] { return auth->Pings().size() == 1; }));
  // The first ping came with the GGA, so the count starts at 2. The rover sends nothing more,
  // which leaves the timer as the only cause of further pings.
  for (size_t n = 2; n <= 4; n++) {
    ASSERT_TRUE(frontbase::testing::AdvanceUntil(clock, [&] { return auth->Pings().size() >= n; })) << n;
  }
  corekit::StrMap m;
  m.URLFormDecode(auth->Pings().back());
  // The GGA alone is counted as received, not the login request. The 12 bytes sent are "level0
  // bytes", without the 14 of the login reply.
  EXPECT_EQ(m["recvbytes"], std::to_string(gga(30.5, 114.4, 25).size()));
  EXPECT_EQ(m["sendbytes"], "12");
}

TEST_F(AioCasterTest, AKickOutNoticeCutsItsRoverAtOnce) {
  utils::testing::ScopedCaptureLogger log;
  Start(R"(,"decodeLvl":0,"authNotify":{"conntype":"testnode","addr":"notices","topic":"kick"})");
  Peer rover(port);
  LogIn(rover);
  ASSERT_TRUE(Eventually([&] { return plg->Adapter()->Sessions<NtripSession>().size() == 1; }));
  const std::string sid = plg->Adapter()->Sessions<NtripSession>()[0]->Sid();
  auto notices = Node("notices");
  ASSERT_TRUE(notices);
  auto notice = [&](const std::string& json) {
    notices->hub.Pub("kick", 0, corekit::MakeArgs(int64_t{0}, corekit::Bytes(json)));
  };
  // Another user's session of that id, and another session of the user,
  // stay; then the rover's own.
  notice(R"({"action":"kickout","sessionid":")" + sid + R"(","clientid":"bob"})");
  notice(R"({"action":"kickout","sessionid":"x","clientid":"alice"})");
  notice(R"({"action":"other","sessionid":")" + sid + R"(","clientid":"alice"})");
  // A full round through the session shows that none of the three notices above has cut it.
  SendBlock(rover, gga(30.5, 114.4, 25));
  notice(R"({"action":"kickout","sessionid":")" + sid + R"(","clientid":"alice"})");
  // RecvAll returns when the connection ends; the empty result means that nothing was sent before
  // the cut.
  EXPECT_EQ(rover.RecvAll(), "");
  EXPECT_TRUE(Eventually([&] { return auth->Logouts().size() == 1; }));
  // Its close line says it was closed, not refused.
  EXPECT_TRUE(Eventually([&] {
    for (const std::string& l : log.logger->Lines()) {
      if (l.find("client connection closed") != std::string::npos && l.find("user:alice") != std::string::npos) {
        // The first line that names both the close and the user decides the result.
        return l.find("reason:Closed,") != std::string::npos;
      }
    }
    return false;
  })) << ::testing::PrintToString(log.logger->Lines());
}

TEST_F(AioCasterTest, FailuresThatAnswerNobodyShowOnTheStatusPage) {
  auto lastErr = [](const std::string& id) {
    auto p = std::dynamic_pointer_cast<CasterGWPlg>(plgbase::FindPlug(id));
    if (!p) return std::string();
    return std::any_cast<wrapper::SuperValue>(p->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=99"))))
        .StringByName("lasterr", "");
  };
  // An address another socket holds.
  Start(R"(,"decodeLvl":0)");
  // The front end just started holds this port. The second one's reload still succeeds, because a
  // failed listen shows only later, in its last error.
  const std::string taken = "127.0.0.1:" + std::to_string(port);
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"aio2","type":"plgs.aio.caster","conf":{"addr":")" + taken +
                                                  R"(","auth":"nosuch","bypass":[{"id":"g","default":true,"list":[]}]}})")
                   .err);
  EXPECT_TRUE(Eventually([&] { return lastErr("aio2").find("侦听失败") != std::string::npos; })) << lastErr("aio2");
  // A missing account plugin refuses every login.
  Peer rover(port);
  // This rover logs in while the account plugin is still configured, so that it has a session left
  // for the GGA step at the end.
  ASSERT_TRUE(rover.Send(RoverHead("alice", "pw")));
  EXPECT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
  // The listen address is the same text as before, and the test goes on using the old port: the
  // reload keeps the listener and the logged-in rover.
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"aio1","type":"plgs.aio.caster","conf":{"addr":"127.0.0.1:0",)"
                                                  R"("auth":"nosuch","bypass":[{"id":"g1","default":true,"list":[]}]}})")
                   .err);
  {
    Peer refused(port);
    ASSERT_TRUE(refused.Send(RoverHead("alice", "pw")));
    EXPECT_EQ(refused.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  }
  EXPECT_TRUE(lastErr("aio1").ends_with("[nosuch]插件不支持Authenticator")) << lastErr("aio1");
  // A group without members: the logged-in rover's GGA gets no upstream.
  SendBlock(rover, gga(30.5, 114.4, 25));
  EXPECT_TRUE(lastErr("aio1").ends_with("分类异常:[]找不到对应的分流节点")) << lastErr("aio1");
  // Among the lines of every plugin, the log line names its own.
  EXPECT_NE(History().find("[aio1]分类异常:[]找不到对应的分流节点"), std::string::npos) << History();
  EXPECT_NE(History().find("[aio1]没有配置cellMaker"), std::string::npos) << History();
}

TEST_F(AioCasterTest, TrafficLinesReachTheMessagePage) {
  Start(R"(,"decodeLvl":0)");
  auto history = [&] { return History(); };
  {
    Peer refused(port);
    ASSERT_TRUE(refused.Send(RoverHead("alice", "wrong")));
    EXPECT_EQ(refused.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  }
  {
    Peer rover(port);
    LogIn(rover);
  }
  // The refusal names the account plugin's reason, never the password.
  for (const char* want : {"rover refused, cid:", "user:alice", "reason:密码错误", "rover connected, cid:",
                           "client connection closed, cid:"}) {
    // The history is filled from other threads, so each text is waited for; the order of the lines
    // does not matter.
    EXPECT_TRUE(Eventually([&] { return history().find(want) != std::string::npos; })) << want << "\n" << history();
  }
  // "wrong" is the password the refused rover sent.
  EXPECT_EQ(history().find("wrong"), std::string::npos) << history();
}

TEST_F(AioCasterTest, AnUpstreamsFailureShowsOnTheFrontEndsPageOnce) {
  Start(R"(,"decodeLvl":0)");
  Peer a(port), b(port);
  LogIn(a);
  LogIn(b);
  const std::string topic = Served(a);
  ASSERT_TRUE(b.Send(gga(30.5, 114.4, 25)));
  // Both rovers stand at the same position and so share one topic, hence a count of 2 in place of
  // AwaitSubscribed.
  ASSERT_TRUE(Eventually([&] { return Upstream()->hub.GetChannelSessionCount(topic) == 2; }));
  // Both rovers' sessions hear it; the front end shows it once.
  Upstream()->hub.Pub("evt/notify", 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError("upstream down")));
  const std::string want = "[aio1]testnode:upstream down\n";
  ASSERT_TRUE(Eventually([&] { return History().find(want) != std::string::npos; })) << History();
  const std::string h = History();
  // The first and the last occurrence are at the same place, so the line is there once.
  EXPECT_EQ(h.find(want), h.rfind(want)) << h;
}

TEST_F(AioCasterTest, AGroupDroppedByAReloadIsGoneAndItsRoversAreCut) {
  Start(R"(,"decodeLvl":0)");
  Peer rover(port);
  LogIn(rover);
  Served(rover);
  // The new configuration names g2 in place of g1 and leaves the rest as it was, so the cut below
  // comes from the missing group and not from a new listener.
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(
                   R"({"id":"aio1","type":"plgs.aio.caster","conf":{"addr":"127.0.0.1:0","auth":"auth1","decodeLvl":0,)"
                   R"("bypass":[{"id":"g2","default":true,"list":[{"id":"m2","connstr":"conntype=testnode&addr=upB&topic={{blh}}"}]}]}})")
                   .err);
  EXPECT_EQ(rover.RecvAll(), "");
  for (const char* want : {"[aio1]分组[g1]已删除", "所在的分组已删除, 断开"}) {
    EXPECT_TRUE(Eventually([&] { return History().find(want) != std::string::npos; })) << want << "\n" << History();
  }
  const auto groups = std::any_cast<std::string>(plg->DoStatusRequestRequest(corekit::MakeArgs(std::string("type=2"))));
  EXPECT_EQ(groups.find("g1"), std::string::npos) << groups;
  // A new rover at that position is served from the group in use.
  Peer next(port);
  LogIn(next);
  ASSERT_TRUE(next.Send(gga(30.5, 114.4, 25)));
  // The same position gives the same topic as before, but now on the node of the new group.
  EXPECT_TRUE(Eventually([&] { return Node("upB") && Node("upB")->hub.GetChannelSessionCount("30.500000,114.400000,25.00") == 1; }));
}

TEST_F(AioCasterTest, RefusedLoginsAndInjectedKeys) {
  Start("");
  {
    Peer rover(port);
    ASSERT_TRUE(rover.Send(RoverHead("alice", "wrong")));
    EXPECT_EQ(rover.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  }
  // A user name that tries to add its own password key stays one value.
  Peer rover(port);
  // The name holds "&" and "=", so it has to be encoded when it is put into the login text.
  // Decoding that text must give back the whole name and the password "x", with no key from inside
  // the name taking effect.
  ASSERT_TRUE(rover.Send(RoverHead("bob&pass=pw&user=alice", "x")));
  EXPECT_EQ(rover.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  std::lock_guard l(auth->mu);
  corekit::StrMap m;
  m.URLFormDecode(auth->logins.back());
  EXPECT_EQ(m["user"], "bob&pass=pw&user=alice");
  EXPECT_EQ(m["pass"], "x");
}

TEST_F(AioCasterTest, MovingFarSwitchesTheUpstreamOnceTheIntervalIsUpAndANearMoveKeepsIt) {
  struct Case {
    const char* interval;
    bool switched;
  } cases[] = {{"0", true}, {"3600", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    Start(std::string(R"(,"decodeLvl":0,"gridMaxDisM":4000,"upstreamSwitchSecs":)") + c.interval);
    Peer rover(port);
    LogIn(rover);
    sent = 0;
    SendBlock(rover, gga(30.5, 114.4, 25));
    AwaitSubscribed("30.500000,114.400000,25.00");
    SendBlock(rover, gga(30.501, 114.4, 25));  // about 111 m: kept
    // No wait is needed: SendBlock returned after the session had handled the move, so a switch
    // would have begun by now.
    EXPECT_EQ(Upstream()->hub.GetChannelSessionCount("30.500000,114.400000,25.00"), 1);
    SendBlock(rover, gga(30.6, 114.4, 25));  // about 11 km: switched once the interval is up
    if (c.switched) {
      AwaitSubscribed("30.600000,114.400000,25.00");
      // The old subscription closes once the session's event has let go.
      EXPECT_TRUE(Eventually([&] { return Upstream()->hub.GetChannelSessionCount("30.500000,114.400000,25.00") == 0; }));
    } else {
      EXPECT_EQ(Upstream()->hub.GetChannelSessionCount("30.500000,114.400000,25.00"), 1);
      EXPECT_EQ(Upstream()->hub.GetChannelSessionCount("30.600000,114.400000,25.00"), 0);
      // The move was far enough, so the front end must say that the interval alone kept the old
      // upstream.
      EXPECT_NE(History().find("[aio1]upstream change held back: rover "), std::string::npos) << History();
    }
    // The near move must not have opened a subscription of its own in either case.
    EXPECT_EQ(Upstream()->hub.GetChannelSessionCount("30.501000,114.400000,25.00"), 0);
    rover.Close();
    // SendBlock asks for exactly one session, so the old one has to be gone before the next case
    // connects.
    ASSERT_TRUE(Eventually([&] { return plg->Adapter()->Sessions<NtripSession>().empty(); }));
  }
}

TEST_F(AioCasterTest, TheSwitchDistanceItselfSwitches) {
  Start(R"(,"decodeLvl":0,"gridMaxDisM":4000,"upstreamSwitchSecs":0)");
  // ggaNorthBy lands at most 0.5 m above the value asked for: the first case stays under 3999.9 m
  // and keeps the upstream, the second lies between 4000 and 4000.5 m and switches.
  struct Case {
    double metres;
    bool switched;
  } cases[] = {{3999.4, false}, {4000, true}};
  for (const auto& c : cases) {
    Peer rover(port);
    LogIn(rover);
    sent = 0;
    SendBlock(rover, gga(30.5, 114.4, 25));
    AwaitSubscribed("30.500000,114.400000,25.00");
    const std::string moved = ggaNorthBy(30.5, 114.4, c.metres);
    SendBlock(rover, moved);
    // A switch lets the old subscription go once the session's event ends.
    if (c.switched) {
      // The new topic holds the coordinates that the search came up with, so the switch is judged
      // by the old topic losing its subscriber.
      EXPECT_TRUE(Eventually([&] { return Upstream()->hub.GetChannelSessionCount("30.500000,114.400000,25.00") == 0; }));
    } else {
      EXPECT_EQ(Upstream()->hub.GetChannelSessionCount("30.500000,114.400000,25.00"), 1);
    }
    rover.Close();
    ASSERT_TRUE(Eventually([&] { return plg->Adapter()->Sessions<NtripSession>().empty(); }));
    // Both cases share one upstream here. A subscription left over would make the next
    // AwaitSubscribed count 2 and fail.
    ASSERT_TRUE(Eventually([&] { return Upstream()->hub.GetChannelSessionCount("30.500000,114.400000,25.00") == 0; }));
  }
}

TEST_F(AioCasterTest, LevelOneHoldsDataBackUntilTheStationIsPublished) {
  Start(R"(,"decodeLvl":1)");
  Peer rover(port);
  LogIn(rover);
  const std::string topic = Served(rover);
  const auto frames = captureFrames();
  ASSERT_EQ(frames.size(), static_cast<size_t>(gnss::testing::kStationCaptureFrames));
  std::string msm, station, after;
  for (const auto& f : frames) {
    const int64_t id = gnss::GetRtcmMsgId(f, 24);
    // The first frame of each number is enough; the others in the capture are not used.
    if (id == 1077 && msm.empty()) msm = f;
    if (id == 1006 && station.empty()) station = f;
  }
  ASSERT_FALSE(msm.empty());
  ASSERT_FALSE(station.empty());
  // MSM before any station message: dropped; the 1006 leaves as a 1005,
  // then MSM flows unchanged.
  Feed(topic, msm);
  Feed(topic, station);
  Feed(topic, msm);
  // A 1005 frame is 19 + 6 = 25 bytes. The MSM was fed twice, so if the first had passed, it would
  // stand before the 1005 here.
  const std::string got = rover.Recv(25 + msm.size());
  EXPECT_EQ(msgIds(got), (std::vector<int64_t>{1005, 1077}));
  EXPECT_EQ(got.substr(25), msm);
}

TEST_F(AioCasterTest, LevelTwoReencodesAsMsm4WithTheStationIdOfItsPosition) {
  Start(R"(,"decodeLvl":2)");
  Peer rover(port);
  LogIn(rover);
  const std::string topic = Served(rover);
  // A station at 30.5°, 114.25°, 20.9 m (a hair more, so that the 0.1 mm
  // steps of the message cannot round below): (41130 + 10980 + 20) mod 4096.
  gnss::Gnss1005Rec st;
  st.MsgId = 1005;
  // The upstream's own station id, which must not reach the rover.
  st.StaId = 7;
  const auto xyz = gis::PosiLatLngH2EcefXyz(30.5001, 114.2501, 20.9);
  st.EcefX = xyz[0];
  st.EcefY = xyz[1];
  st.EcefZ = xyz[2];
  utils::BytesBuilder b;
  gnss::EncodeRtcm1005_ALL(st, b, 0);
  Feed(topic, b.Bytes());
  std::string upstream;
  // The whole capture goes out as one block, so the front end has to find the frame boundaries
  // itself.
  for (const auto& f : captureFrames()) upstream += f;
  Feed(topic, upstream);
  const std::string first = rover.Recv(25);
  gnss::Gnss1005Rec got;
  ASSERT_GT(gnss::DecodeRtcm1005V1(got, first, 24), 0);
  // 41130 + 10980 + 20 = 52130, and 52130 - 12 * 4096 = 2978. The first two terms are 114.25 * 360
  // and 30.5 * 360, the last the height in whole metres.
  EXPECT_EQ(got.StaId, 2978);
  // Then the 1033, and of the upstream only its stations and MSM4.
  const std::string rest = rover.Recv(4096);
  // The read may end inside a frame; msgIds lists it all the same.
  const auto ids = msgIds(rest);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids[0], 1033);
  int msm4 = 0;
  for (int64_t id : ids) {
    // In this range the last digit of a message number tells the MSM type, so 1074, 1084 or 1124
    // are MSM4 while 1077 would be a frame left as it came.
    if (id >= 1070 && id < 1230) {
      EXPECT_EQ(id % 10, 4) << id;
      msm4++;
    } else {
      EXPECT_TRUE(id == 1005 || id == 1033) << id;
    }
  }
  // Without this the loop would also pass on a stream that held no MSM at all.
  EXPECT_GT(msm4, 0);
}

TEST_F(AioCasterTest, StatusPagesListSessionsAndUpdateGroups) {
  // The template is JSON text inside a JSON string, hence the escaped quotes. Its placeholders are
  // filled for each session, and the result shows up as one row of the session list.
  Start(R"(,"decodeLvl":0,"status":{"templ":"{\"ua\":\"{{useragent}}\",\"user\":\"U-{{user}}\"}"})");
  Peer rover(port);
  LogIn(rover);
  auto page = [&](const std::string& q) { return plg->DoStatusRequestRequest(corekit::MakeArgs(q)); };
  const auto list = std::any_cast<wrapper::SuperValue>(page("type=1&n=0"));
  ASSERT_EQ(list.Length(), 1);
  EXPECT_EQ(list.ValueByIndex(0).StringByName("user", ""), "U-alice");
  EXPECT_EQ(list.ValueByIndex(0).StringByName("ua", ""), "tester");
  EXPECT_EQ(std::any_cast<std::string>(page("type=3&group=g2&id=x")), R"({"code":-1,"msg":"invalid connstr"})");
  // The "=" inside the connection text is written as %3D so that the text stays a single value of
  // the query.
  page("type=3&group=g2&id=x&connstr=conntype%3Dtestnode");
  // The configuration knows only g1, so g2 can only come from the update request above.
  EXPECT_NE(std::any_cast<std::string>(page("type=2")).find("group:g2"), std::string::npos);
  EXPECT_EQ(std::any_cast<std::string>(page("type=96&lvl=2")), R"({"code":0,"lvl":2})");
  // Setting the decode level is kept from pages of other sites; reading it is not.
  for (const auto& [query, changes] : {std::pair{"type=96&lvl=2", true}, {"type=96", false}, {"type=3&connstr=x", true}}) {
    auto [q, err] = plgbase::NewSVArgs(false, corekit::MakeArgs(std::string(query)));
    // The same type 96 counts as a change with "lvl" and as a plain read without it.
    EXPECT_EQ(plg->StatusRequestChanges(q), changes) << query;
  }
  const std::string counters = std::any_cast<std::string>(page("type=4"));
  EXPECT_NE(counters.find("\nntripclt: sp alive-n: "), std::string::npos) << counters;
  EXPECT_NE(counters.find("\nvekvrs:cli:"), std::string::npos) << counters;
}

}  // namespace
}  // namespace aiocaster
