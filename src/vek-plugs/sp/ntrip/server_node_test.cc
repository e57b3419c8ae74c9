#include "vek-plugs/sp/ntrip/server_node.h"

#include <gtest/gtest.h>

#include <string>

#include "vek-plugs/sp/ntrip/ntrip_testing.h"
#include "vek-plugs/sp/tcpnode/tcpnode_testing.h"
#include "vekbase/core/vnet/vnet_testing.h"

namespace ntrip {
namespace {

using testing::Eventually;
using testing::FakeUpstream;

TEST(NtripServerNodeTest, RequestTextFromConnstrAndPresentKeys) {
  const std::string ua = "\r\nUser-Agent:NTRIP HNtripServer/1.0.1\r\n\r\n";
  struct Row {
    corekit::StrMap settings;
    std::string request;
  };
  const Row rows[] = {
      {{{"connstr", "ntrip://pw1@127.0.0.1:2101/MP1"}}, "SOURCE pw1 /MP1" + ua},
      {{{"connstr", "pw1:ignored@127.0.0.1:2101/MP1"}}, "SOURCE pw1 /MP1" + ua},
      {{{"connstr", "ntrip://:feedpw@127.0.0.1:2101/FEED"}}, "SOURCE feedpw /FEED" + ua},
      {{{"connstr", "pw1@127.0.0.1:2101/MP1"}, {"mountpoint", "MP2"}, {"auth", ""}}, "SOURCE  /MP2" + ua},
  };
  for (const Row& row : rows) {
    NtripServerNode node(row.settings);
    EXPECT_EQ(node.RequestText(), row.request);
  }
}

TEST(NtripServerNodeTest, AcceptedSourceWritesPubsAndPublishesWhatTheCasterSends) {
  FakeUpstream up("ICY 200 OK\r\n", true);
  auto node = std::make_shared<NtripServerNode>(corekit::StrMap{{"connstr", "pw1@" + up.Addr() + "/MP1"}});
  tcpnode::testing::Recorder rec(node->Hub(), {sputils::kTopicNotify, sputils::kTopicData, sputils::kTopicNotifyExt});
  EXPECT_EQ(node->Pub("", 0, corekit::MakeArgs(std::string("early"))), -1);
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() == 2; }));
  EXPECT_TRUE(rec.Has("evt/notify|2|" + up.Addr() + "|ICY 200 OK\r\n"));
  EXPECT_EQ(node->Pub("t1", 0, corekit::MakeArgs(int64_t{7})), -1);
  EXPECT_EQ(node->Pub("t1", 0, corekit::MakeArgs(corekit::Bytes(std::string("frame1")))), 1);
  ASSERT_TRUE(Eventually([&] { return up.Received() == "frame1"; }));
  EXPECT_TRUE(rec.Has("evt/notifyext|9|6|frame1|t1"));
  ASSERT_TRUE(up.Send("back"));
  ASSERT_TRUE(Eventually([&] { return rec.Data() == "back"; }));
  EXPECT_EQ(node->GetStatus({}).find("pw1"), std::string::npos);
  node->Close();
  EXPECT_EQ(rec.NotifyCodes(), (std::vector<int64_t>{5, 2, 3, 8}));
  EXPECT_TRUE(rec.Has("evt/notify|3||请求关闭"));
  EXPECT_EQ(node->GetStatus({}), "服务已经关闭");
}

TEST(NtripServerNodeTest, RefusalIsReportedWithoutThePassword) {
  FakeUpstream up("ERROR - Bad Password\r\n");
  auto node = std::make_shared<NtripServerNode>(corekit::StrMap{{"connstr", "pw1@" + up.Addr() + "/MP1"}});
  tcpnode::testing::Recorder rec(node->Hub(), {sputils::kTopicNotify});
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return rec.Has("evt/notify|4|认证失败:ERROR - Bad Password\r\n"); }));
  const std::string status = node->GetStatus({});
  EXPECT_NE(status.find("]认证失败:ERROR - Bad Password\r\n, req:SOURCE *** /MP1\r\n"), std::string::npos) << status;
  EXPECT_EQ(status.find("pw1"), std::string::npos);
  node->Close();
}

TEST(NtripServerNodeTest, SilentCasterIsDroppedAndDialledAgain) {
  FakeUpstream up("ICY 200 OK\r\n", true);
  auto node = std::make_shared<NtripServerNode>(
      corekit::StrMap{{"connstr", "pw1@" + up.Addr() + "/MP1"}, {"recvtimeout", "1"}});
  tcpnode::testing::Recorder rec(node->Hub(), {sputils::kTopicNotify});
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return rec.Has("evt/notify|3||超时未收到数据, 请求断线"); }))
      << ::testing::PrintToString(rec.Lines());
  EXPECT_TRUE(Eventually([&] { return up.Connections() == 2; }));
  node->Close();
}

TEST(NtripServerNodeTest, DialsThroughTheProxy) {
  vnet::TestSocks5 proxy(5);  // refuses the CONNECT
  auto node = std::make_shared<NtripServerNode>(
      corekit::StrMap{{"connstr", "pw1@127.0.0.1:2101/MP1"}, {"proxydial", proxy.Addr()}});
  tcpnode::testing::Recorder rec(node->Hub(), {sputils::kTopicNotify});
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() >= 2; }));
  EXPECT_EQ(rec.NotifyCodes()[1], 4);
  EXPECT_EQ(node->GetConnString(), proxy.Addr() + ",127.0.0.1:2101");
  node->Close();
  proxy.Join();
  EXPECT_EQ(proxy.request.substr(0, 4), std::string("\x05\x01\x00\x01", 4));
}

}  // namespace
}  // namespace ntrip
