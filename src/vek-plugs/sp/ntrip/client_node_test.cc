#include "vek-plugs/sp/ntrip/client_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hux/goutils/gis/nmea.h"
#include "vek-plugs/sp/ntrip/ntrip_testing.h"
#include "vek-plugs/sp/tcpnode/tcpnode_testing.h"

namespace ntrip {
namespace {

using testing::Eventually;
using testing::FakeUpstream;

std::shared_ptr<NtripClientNode> NewNode(corekit::StrMap settings) {
  return std::make_shared<NtripClientNode>(std::move(settings));
}

TEST(NtripClientNodeTest, ReconnectIntervalSettings) {
  const std::pair<const char*, corekit::Duration> rows[] = {
      {nullptr, 5 * corekit::Second}, {"0", 5 * corekit::Second},   {"-3s", 5 * corekit::Second},
      {"abc", 5 * corekit::Second},   {"50ms", corekit::Second},    {"2", 2 * corekit::Second},
  };
  for (const auto& [text, want] : rows) {
    SCOPED_TRACE(text ? text : "absent");
    corekit::StrMap m{{"connstr", "u:p@127.0.0.1:1/MP"}};
    if (text) m["reconnectMinInterval"] = text;
    auto node = NewNode(m);
    node->CheckStart();
    EXPECT_EQ(node->Client()->ReconnectMinInterval(), want);
    node->Close();
  }
}

TEST(NtripClientNodeTest, TemplateComesFromConnstrNmeaOrBlh) {
  const std::string gga = "$GPGGA,000001.00,3030.00000,N,11424.00000,E,1,10,1.0,12.000,M,0,M,1.0,0001*44";
  struct Row {
    const char* name;
    corekit::StrMap extra;
    std::string height;  // of the sentence the caster gets
  };
  const Row rows[] = {
      {"second path element", {}, "12.000"},
      {"nmea wins", {{"nmea", "$GNGGA,1,3030.0,N,11424.0,E,1,10,1.0,7.500,M,0,M,1.0,0001*00"}}, "7.500"},
      {"blh wins over connstr", {{"blh", "30.5,114.4,25"}}, "25.000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeUpstream up("ICY 200 OK\r\n\r\n", true);
    corekit::StrMap m = row.extra;
    m["connstr"] = "u1:p1@" + up.Addr() + "/MP1/" + gga;
    auto node = NewNode(m);
    node->CheckStart();
    ASSERT_TRUE(Eventually([&] { return up.Received().ends_with("\r\n"); }));
    gis::NMEA sent;
    ASSERT_EQ(sent.ParseText(up.Received()), 0);
    EXPECT_TRUE(sent.IsOK);
    EXPECT_EQ(sent.Height, row.height);
    EXPECT_EQ(up.Heads().at(0).substr(0, 19), "GET /MP1 HTTP/1.0\r\n");
    node->Close();
  }
}

TEST(NtripClientNodeTest, ActionsSendTextsAndKeepThemUntilAccepted) {
  FakeUpstream up("ICY 200 OK\r\n\r\n", true);
  auto node = NewNode({{"connstr", "u1:p1@" + up.Addr() + "/MP1"}});
  tcpnode::testing::Recorder rec(node->Hub(), {sputils::kTopicNotifyExt, sputils::kTopicNotify});
  EXPECT_EQ(node->ExecuteAction(0, {}).second.Error(), "非法的数据");
  EXPECT_EQ(node->ExecuteAction(0, {std::string()}).second.Error(), "非法的数据");
  EXPECT_EQ(node->ExecuteAction(1, {std::string("x=1")}).second.Error(), "无效数据, nmea/data");
  // Before any acceptance the text waits for it.
  EXPECT_FALSE(node->ExecuteAction(0, {std::string("early")}).second);
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return up.Received() == "early\r\n"; }));
  EXPECT_FALSE(node->ExecuteAction(1, {std::string("nmea=%24GPGGA%2C1%2C2&data=no")}).second);
  ASSERT_TRUE(Eventually([&] { return up.Received() == "early\r\n$GPGGA,1,2\r\n"; }));
  EXPECT_TRUE(rec.Has("evt/notifyext|9|12|$GPGGA,1,2\r\n|nmea"));
  EXPECT_TRUE(rec.HasPrefix("evt/notify|2|" + up.Addr() + "|msg=ICY 200 OK&addr=" + up.Addr()));
  node->Close();
}

TEST(NtripClientNodeTest, SilentCasterIsDroppedAfterTheReceiveTimeout) {
  FakeUpstream up("ICY 200 OK\r\n\r\n", true);
  auto node = NewNode({{"connstr", "u1:p1@" + up.Addr() + "/MP1"}, {"checkrecvtimeout", "1"},
                       {"reconnectMinInterval", "1h"}});
  tcpnode::testing::Recorder rec(node->Hub(), {sputils::kTopicNotify});
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return rec.Has("evt/notify|3||超时未收到数据, 请求断线"); }))
      << ::testing::PrintToString(rec.Lines());
  // The caster's end sees the close on its own thread.
  EXPECT_TRUE(Eventually([&] { return up.ClosedByClient() == 1; })) << up.ClosedByClient();
  node->Close();
}

TEST(NtripClientNodeTest, ForcedReconnectBlocksTheNextDial) {
  FakeUpstream up("ICY 200 OK\r\n\r\n", true);
  auto node = NewNode({{"connstr", "u1:p1@" + up.Addr() + "/MP1"}, {"disconnectinterval", "1s"},
                       {"blockinterval", "1h"}, {"reconnectMinInterval", "100ms"}});
  tcpnode::testing::Recorder rec(node->Hub(), {sputils::kTopicNotify});
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return rec.Has("evt/notify|3||请求断线"); }));
  EXPECT_EQ(up.Connections(), 1);
  node->Close();
}

TEST(NtripClientNodeTest, PasswordsAreMaskedInConnectionTexts) {
  const std::pair<std::string, std::string> rows[] = {
      {"ntrip://u1:p1@h:1/MP", "ntrip://u1:***@h:1/MP"},
      {"u1:p@x@h:1/MP/a@b", "u1:***@h:1/MP/a@b"},
      {"u1@h:1/MP", "u1@h:1/MP"},
      {"h:1/MP:x@y", "h:1/MP:x@y"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(MaskConnPassword(in), out) << in;
}

}  // namespace
}  // namespace ntrip
