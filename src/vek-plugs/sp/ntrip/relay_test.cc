// The outbound nodes against the real caster engine on loopback: a source
// node feeds a mount point, a client node reads it back as a rover would
// and sends its position; refusals show on the node's events and status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "corekit/strmap.h"
#include "hux/goutils/gis/nmea.h"
#include "vek-plugs/sp/ntrip/client_node.h"
#include "vek-plugs/sp/ntrip/register.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"
#include "vek-plugs/sp/tcpnode/tcpnode_testing.h"

namespace ntrip {
namespace {

using ntripcaster::testing::Served;
using tasks::Eventually;

// A caster that relays each source to the rovers of its mount point and
// admits rover u1:p1 on mount point MP1 and sources with "srcpw" only.
struct RelayCaster : Served {
  RelayCaster() {
    front->relay = true;
    front->decide = [](const ntripcaster::NtripRequestHead& head, bool source) -> int8_t {
      if (head.Mp != "MP1") return ntripcaster::kAuthBadMountPoint;
      if (source) return head.SourceAuthStr == "srcpw" ? ntripcaster::kAuthAccepted : 0;
      auto [user, pass, err] = head.ExtractBasicAuth();
      return user == "u1" && pass == "p1" ? ntripcaster::kAuthAccepted : 0;
    };
    Start();
    addr = "127.0.0.1:" + std::to_string(port);
  }
  // The connection number of the first rover that logged in, 0 before.
  uint64_t RoverCID() {
    for (const auto& l : front->Lines()) {
      if (l.starts_with("C1 ")) return std::stoull(l.substr(3));
    }
    return 0;
  }
  std::string addr;
};

// Records the handle's data and the codes of its events.
struct Taken {
  subpub::SubCallback Callback() {
    return [this](const std::string&, const std::string& topic, const corekit::Args& args) {
      std::lock_guard lock(mu);
      if (topic == sputils::kTopicData) {
        data += std::any_cast<corekit::Bytes>(args.at(1)).str();
      } else if (topic == sputils::kTopicNotify) {
        codes += std::to_string(std::any_cast<int64_t>(args.at(0)));
      }
      return true;
    };
  }
  std::string Data() {
    std::lock_guard lock(mu);
    return data;
  }
  std::string Codes() {
    std::lock_guard lock(mu);
    return codes;
  }
  std::mutex mu;
  std::string data, codes;  // guarded by mu
};

TEST(NtripRelayTest, SourceNodeFeedsTheCasterAndClientNodeReadsItBackWithItsPosition) {
  Register();
  RelayCaster caster;
  const std::string capture = ntripcaster::testing::StationCapture();
  ASSERT_GT(capture.size(), 4096u);

  sputils::SpBaseSub rover("relay");
  Taken got;
  corekit::StrMap roverConf{{"conntype", "ntripclient"},
                            {"connstr", "ntrip://u1:p1@" + caster.addr + "/MP1"},
                            {"blh", "30.5,114.4,25"},
                            {"evt", "1"}};
  ASSERT_FALSE(rover.ReloadConfMap(roverConf, got.Callback()));
  ASSERT_TRUE(Eventually([&] { return got.Codes().find('2') != std::string::npos; })) << got.Codes();

  sputils::SpBasePub station("relay");
  Taken stationEvents;
  corekit::StrMap stationConf{{"conntype", "ntripserver"},
                              {"connstr", "ntrip://:srcpw@" + caster.addr + "/MP1"},
                              {"evt", "1"}};
  ASSERT_FALSE(station.ReloadConfMap(stationConf, stationEvents.Callback()));
  ASSERT_TRUE(Eventually([&] { return stationEvents.Codes().find('2') != std::string::npos; }))
      << stationEvents.Codes();
  for (size_t at = 0; at < capture.size(); at += 1000) {
    ASSERT_EQ(station.Pub("", 0, corekit::MakeArgs(corekit::Bytes(capture.substr(at, 1000)))), 1);
  }
  ASSERT_TRUE(Eventually([&] { return got.Data().size() >= capture.size(); }));
  EXPECT_TRUE(got.Data() == capture);

  // The rover's GGA reached the caster after the acceptance.
  const uint64_t cid = caster.RoverCID();
  ASSERT_NE(cid, 0u);
  ASSERT_TRUE(Eventually([&] { return caster.front->Received(cid).ends_with("\r\n"); }));
  gis::NMEA gga;
  ASSERT_EQ(gga.ParseText(caster.front->Received(cid)), 0);
  EXPECT_TRUE(gga.IsOK);
  EXPECT_EQ(gga.Height, "25.000");
  EXPECT_EQ(gga.HeightGeoid, "0");
  EXPECT_DOUBLE_EQ(gga.GetLat(), 30.5);
  EXPECT_DOUBLE_EQ(gga.GetLng(), 114.4);

  EXPECT_THAT(rover.StatusText(), ::testing::Not(::testing::HasSubstr("p1")));
  EXPECT_THAT(rover.StatusText(), ::testing::HasSubstr("u1:***@"));
  EXPECT_THAT(station.StatusText(), ::testing::Not(::testing::HasSubstr("srcpw")));
  rover.Close();
  station.Close();
}

TEST(NtripRelayTest, RefusalsShowOnEventsAndStatus) {
  Register();
  RelayCaster caster;
  struct Row {
    const char* name;
    std::string connstr;
    std::string reply;
    int8_t authstate;
  };
  const Row rows[] = {
      // The refusal's head is whole: refused as soon as it is read.
      {"wrong password", "ntrip://u1:bad@" + caster.addr + "/MP1", "HTTP/1.0 401 Unauthorized\r\n\r\n", -1},
      {"unknown mount point", "ntrip://u1:p1@" + caster.addr + "/NOPE", "ERROR - Bad MountPoint\r\n", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto node = std::make_shared<NtripClientNode>(
        corekit::StrMap{{"connstr", row.connstr}, {"reconnectMinInterval", "1h"}});
    tcpnode::testing::Recorder rec(node->Hub(), {sputils::kTopicNotify});
    // What a reader of the disconnection event finds on the status.
    std::mutex mu;
    std::string statusAtEvent;  // guarded by mu
    node->Hub().Sub("status-reader", sputils::kTopicNotify,
                    [&](const std::string&, const std::string&, const corekit::Args& args) {
                      if (!args.empty() && corekit::FormatValue(args[0]) == std::to_string(sputils::kMsgDisconnected)) {
                        std::lock_guard lock(mu);
                        statusAtEvent = node->GetStatus({});
                      }
                      return true;
                    });
    node->CheckStart();
    ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() >= 3; })) << ::testing::PrintToString(rec.Lines());
    node->Hub().Unsub("status-reader", sputils::kTopicNotify);
    {
      std::lock_guard lock(mu);
      EXPECT_TRUE(statusAtEvent.ends_with("]断线:" + row.reply)) << ::testing::PrintToString(statusAtEvent);
    }
    EXPECT_EQ(rec.NotifyCodes(), (std::vector<int64_t>{5, 4, 3}));
    EXPECT_TRUE(rec.Has("evt/notify|4|" + row.reply));
    EXPECT_TRUE(rec.Has("evt/notify|3||" + row.reply));
    const std::string status = node->GetStatus({});
    EXPECT_TRUE(status.ends_with("]断线:" + row.reply)) << status;
    EXPECT_EQ(status.find("bad"), std::string::npos);
    EXPECT_EQ(node->Client()->AuthState(), row.authstate);
    node->Close();
    EXPECT_EQ(node->GetStatus({}), "服务已经关闭");
  }
}

}  // namespace
}  // namespace ntrip
