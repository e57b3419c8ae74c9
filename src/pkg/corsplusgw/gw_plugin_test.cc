#include "pkg/corsplusgw/gw_plugin.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include "corekit/clock.h"
#include "hux/goutils/gis/nmea.h"
#include "hux/goutils/gnss/source_table.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgbase/status_page.h"
#include "pkg/corsplusgw/register.h"
#include "pkg/corsplusgw/rover_session.h"
#include "pkg/frontbase/front_testing.h"
#include "pkg/vekcomm/local_kickout.h"
#include "pkg/vekcomm/register.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/ntripcaster/register.h"

namespace corsplusgw {
namespace {

using frontbase::testing::StandInAuth;
using ntripcaster::testing::Eventually;
using ntripcaster::testing::Peer;

std::string gga(double lat, double lng) {
  gis::NMEA rec;
  rec.InitNMEA0183();
  rec.SetLat(lat);
  rec.SetLng(lng);
  rec.SetHeight(25);
  return rec.Encode() + "\r\n";
}

class GatewayPlugin : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] {
      Register();
      ntripcaster::Register();
      vekcomm::Register();
      frontbase::testing::RegisterStandInAuth();
    });
    RegistryTest::SetUp();
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"auth1","type":"test.auth"})").err);
    auth = dynamic_cast<StandInAuth*>(plgbase::FindPlug("auth1").get());
  }
  std::shared_ptr<CasterGWPlg> Load(const std::string& members) {
    const std::string conf =
        R"({"id":"gw1","type":"plgs.corsplus.gw","conf":{"addr":"127.0.0.1:0","auth":"auth1")" + members + "}}";
    EXPECT_FALSE(plgbase::PlgCheckReloadFromJSONStr(conf).err);
    return std::dynamic_pointer_cast<CasterGWPlg>(plgbase::FindPlug("gw1"));
  }
  // The gateway of these members, listening.
  void Start(const std::string& members) {
    plg = Load(members);
    ASSERT_TRUE(plg);
    ASSERT_TRUE(Eventually([&] { return plg->Adapter() && !plg->Adapter()->ListenAddr().empty(); }));
    port = ntripcaster::testing::PortOf(plg->Adapter()->ListenAddr());
  }
  static void LogIn(Peer& rover) {
    ASSERT_TRUE(rover.Send("GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP t\r\nAuthorization: Basic YWxpY2U6cHc=\r\n\r\n"));
    ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
  }
  // Sends a block and waits until the rover's session has handled it. The
  // event counts the bytes first and holds the session's lock to its end,
  // so the read lock of RowFields waits for the rest (the ping).
  void SendBlock(Peer& rover, const std::string& block) {
    sent += block.size();
    ASSERT_TRUE(rover.Send(block));
    std::shared_ptr<NtripSession> session;
    ASSERT_TRUE(Eventually([&] {
      auto sessions = plg->Adapter()->Sessions<NtripSession>();
      if (sessions.size() != 1 || sessions[0]->recvBytes.load() != static_cast<int64_t>(sent)) return false;
      session = sessions[0];
      return true;
    }));
    (void)session->RowFields();
  }
  std::string page(const std::string& q) {
    const std::any a = plg->DoStatusRequestRequest(corekit::MakeArgs(q));
    if (const auto* s = std::any_cast<std::string>(&a)) return *s;
    if (const auto* v = std::any_cast<wrapper::SuperValue>(&a)) return v->AsJSONBytesEx(false, false);
    return "";
  }

  StandInAuth* auth = nullptr;
  std::shared_ptr<CasterGWPlg> plg;
  uint16_t port = 0;
  size_t sent = 0;
};

TEST_F(GatewayPlugin, PublishingFrameNamesAndTheirDefault) {
  struct Case {
    const char* members;
    uint8_t code;
  } cases[] = {
      {"", gnss::FrameCGCS2000},
      {R"(,"pubItrf":"")", gnss::FrameCGCS2000},
      {R"(,"pubItrf":"bessel")", gnss::FrameCGCS2000},
      {R"(,"pubItrf":"CGCS2000")", gnss::FrameCGCS2000},
      {R"(,"pubItrf":"wgs84")", gnss::FrameWGS84},
      {R"(,"pubItrf":"ITRF2008")", gnss::FrameITRF2008},
      {R"(,"pubItrf":"itrf2014")", gnss::FrameITRF2014},
  };
  for (const auto& c : cases) {
    auto p = Load(c.members);
    ASSERT_TRUE(p) << c.members;
    EXPECT_EQ(p->Settings()->pubItrf, c.code) << c.members;
  }
}

// The pages that add upstreams or set the level are the ones the control
// plugin keeps from pages of other sites.
TEST_F(GatewayPlugin, PagesThatChangeState) {
  auto p = Load("");
  ASSERT_TRUE(p);
  struct Case {
    const char* query;
    bool changes;
  } cases[] = {
      {"type=3&group=g&id=x&connstr=conntype%3Dntripclient", true},
      {"type=3&group=g&id=x", false},
      {"type=97&lvl=3", true},
      {"type=97&lvl=-1", false},
      {"type=97", false},
      {"type=1&n=100", false},
      {"type=2", false},
      {"type=99", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto [q, err] = plgbase::NewSVArgs(false, corekit::MakeArgs(std::string(c.query)));
    ASSERT_FALSE(err) << c.query;
    EXPECT_EQ(p->StatusRequestChanges(q), c.changes) << c.query;
  }
}

TEST_F(GatewayPlugin, ARoverTakesItsSourcesInOrderAndAGgaAtZeroIsIgnored) {
  auth->reply = "src=A,B";
  Start(R"(,"sessionAttrTempl":"addsrc=B,C","status":{"templ":"{\"s\":\"{{srclst}}\"}"},"srcList":[{"id":"A"}])");
  Peer rover(port);
  LogIn(rover);
  // A group without "list" has no candidate, like the groups not given;
  // the sources are asked in order, C last.
  ASSERT_TRUE(Eventually([&] { return page("type=99").find("]找不到[C]数据源节点\"") != std::string::npos; }))
      << page("type=99");
  // "n" 0 still lists one session; its id is the time stamp and the
  // connection id.
  auto [list, err] = wrapper::NewSVFromBuf(page("type=1&n=0"));
  ASSERT_FALSE(err);
  ASSERT_EQ(list.Length(), 1);
  EXPECT_EQ(list.ValueByIndex(0).StringByName("s", ""), "A,B,C");
  EXPECT_TRUE(std::regex_match(list.ValueByIndex(0).StringByName("id", ""), std::regex("[0-9]{12}-[0-9]+")))
      << list.ValueByIndex(0).StringByName("id", "");
  SendBlock(rover, gga(0, 0));
  EXPECT_TRUE(auth->Pings().empty());
  SendBlock(rover, gga(30.5, 114.4));
  EXPECT_EQ(auth->Pings().size(), 1u);
}

TEST_F(GatewayPlugin, ARefusedPingEndsTheRover) {
  auth->pingRefusal = "SESSION已经下线, alice:x";
  Start("");
  Peer rover(port);
  LogIn(rover);
  ASSERT_TRUE(rover.Send(gga(30.5, 114.4)));
  EXPECT_EQ(rover.RecvAll(), "");
  EXPECT_TRUE(Eventually([&] { return auth->Logouts().size() == 1; }));
}

// The account road on the gateway itself: the timer pings a rover that
// only reads, and a session pushed out by a login in this process is cut
// at once, without a notice.
TEST_F(GatewayPlugin, TheTimerPingsARoverAndAPushedOutSessionIsCutAtOnce) {
  Start("");
  corekit::ScopedTestClock clock;
  Peer rover(port);
  LogIn(rover);
  SendBlock(rover, gga(30.5, 114.4));
  ASSERT_EQ(auth->Pings().size(), 1u);
  for (size_t n = 2; n <= 3; n++) {
    ASSERT_TRUE(frontbase::testing::AdvanceUntil(clock, [&] { return auth->Pings().size() >= n; })) << n;
  }
  corekit::StrMap m;
  m.URLFormDecode(auth->Pings().back());
  EXPECT_EQ(m["user"], "alice");
  EXPECT_EQ(m["recvbytes"], std::to_string(sent));
  EXPECT_EQ(m.count("pass"), 0u);

  const std::string sid = plg->Adapter()->Sessions<NtripSession>()[0]->Sid();
  EXPECT_FALSE(vekcomm::LocalKickOut(sid, "bob"));
  ASSERT_TRUE(vekcomm::LocalKickOut(sid, "alice"));
  EXPECT_EQ(rover.RecvAll(), "");
  EXPECT_TRUE(Eventually([&] { return auth->Logouts().size() == 1; }));
}

TEST_F(GatewayPlugin, LevelPageAndFramesWithoutAFramePlugin) {
  Start("");
  EXPECT_EQ(page("type=97"), R"({"code":0,"lvl":2})");
  std::array<double, 3> xyz{1, 2, 3};
  EXPECT_TRUE(plg->convertItrf(xyz, gnss::FrameCGCS2000, gnss::FrameCGCS2000));
  EXPECT_EQ(xyz, (std::array<double, 3>{1, 2, 3}));
  EXPECT_FALSE(plg->convertItrf(xyz, gnss::FrameCGCS2000, gnss::FrameITRF2014));
}

}  // namespace
}  // namespace corsplusgw
