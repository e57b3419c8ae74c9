#include "hux/plg/plgnet/tcp_serv_plg.h"

#include <gtest/gtest.h>

#include <thread>

#include "corekit/format.h"
#include "hux/goutils/hnet/net_testing.h"
#include "hux/plg/plgnet/tcp_plg_testing.h"

namespace plgnet {
namespace {

using hnet::TestSocket;
using testing::Eventually;
using testing::Load;
using testing::Page;

// The local address of a test socket as the server sees its peer.
std::string PeerAddrOf(const hnet::TcpServerClientConnectionPtr& conn) { return conn ? conn->GetRemoteAddr() : ""; }

class TcpServPlgTest : public testing::TcpPlugTest {
 protected:
  // Loads "svr1" on a free loopback port with the further members given.
  void LoadSvr(const std::string& members = "") {
    svr = Load<PlgNetTCPSvr>(corekit::Sprintf(
        R"({"id":"svr1","type":"net.tcpsvr","conf":{"addr":"127.0.0.1:0","output":"sink1"%s}})", members));
    ASSERT_TRUE(svr);
    ASSERT_TRUE(Eventually([&] { return !svr->Server()->GetListenAddr().empty(); }));
    addr = svr->Server()->GetListenAddr();
  }
  wrapper::SuperValue Status() { return testing::StatusObject(*svr); }
  // Message-history entries holding text.
  int History(const std::string& text) {
    int n = 0;
    svr->MsgList()->Range([&](const corekit::Args& values) {
      if (corekit::FormatValue(values.at(0)).find(text) != std::string::npos) n++;
      return true;
    });
    return n;
  }
  int Online() { return static_cast<int>(svr->Server()->GetOnlineCnt()); }

  std::shared_ptr<PlgNetTCPSvr> svr;
  std::string addr;
};

TEST_F(TcpServPlgTest, DeliversEachPeersChunksWithItsConnectionAndSendsToAll) {
  LoadSvr();
  TestSocket a(addr), b(addr);
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_TRUE(Eventually([&] { return Online() == 2; }));
  ASSERT_TRUE(a.Send("from-a"));
  ASSERT_TRUE(Eventually([&] { return sink->All() == "from-a"; }));
  ASSERT_TRUE(b.Send("from-b"));
  ASSERT_TRUE(Eventually([&] { return sink->All() == "from-afrom-b"; }));
  auto got = sink->Taken();
  auto connA = std::any_cast<hnet::TcpServerClientConnectionPtr>(got[0].sender);
  auto connB = std::any_cast<hnet::TcpServerClientConnectionPtr>(got[1].sender);
  EXPECT_NE(PeerAddrOf(connA), PeerAddrOf(connB));
  EXPECT_FALSE(got[0].tagged);

  EXPECT_FALSE(svr->DispatchData("t", {}, std::string("text is ignored"), {}));
  EXPECT_FALSE(svr->DispatchData("t", {}, corekit::Bytes(std::string("to-all")), {}));
  EXPECT_EQ(a.Recv(6), "to-all");
  EXPECT_EQ(b.Recv(6), "to-all");

  a.Close();
  ASSERT_TRUE(Eventually([&] { return Online() == 1; }));
  EXPECT_TRUE(Eventually([&] { return History("[" + PeerAddrOf(connA) + "]:") == 1; }));
}

TEST_F(TcpServPlgTest, ChunksOfOnePeerKeepTheirOrder) {
  LoadSvr();
  TestSocket a(addr);
  std::string want;
  for (int i = 0; i < 300; i++) {
    std::string part = corekit::Sprintf("<%d>", i);
    want += part;
    ASSERT_TRUE(a.Send(part));
  }
  EXPECT_TRUE(Eventually([&] { return sink->All() == want; })) << sink->All();
}

// A peer whose chunks the output plugin cannot take any more is dropped
// instead of losing a piece of its stream.
TEST_F(TcpServPlgTest, PeerIsDroppedWhenItsChunksPileUpBehindTheOutput) {
  LoadSvr();
  sink->hold = std::make_shared<utils::Gate>();
  TestSocket a(addr);
  std::thread flood([&] { a.Send(std::string(12 << 20, 'x')); });  // far more chunks than a key may queue
  EXPECT_TRUE(Eventually([&] { return History("超过堆积数量") == 1; }));
  sink->hold->Open();
  EXPECT_TRUE(a.PeerClosed());
  flood.join();
}

TEST_F(TcpServPlgTest, ThirdPeerOverTheLimitDisconnectsTheFirst) {
  LoadSvr(R"(,"maxonline":2)");
  TestSocket first(addr);
  ASSERT_TRUE(Eventually([&] { return Online() == 1; }));
  TestSocket second(addr);
  ASSERT_TRUE(Eventually([&] { return Online() == 2; }));
  TestSocket third(addr);
  EXPECT_TRUE(first.PeerClosed());
  ASSERT_TRUE(Eventually([&] { return Online() == 2; }));
  ASSERT_TRUE(third.Send("x"));
  EXPECT_TRUE(Eventually([&] { return sink->All() == "x"; }));
  EXPECT_TRUE(Eventually([&] { return History("新的连接进入, 请求断开先接入的连接") == 1; }));
}

TEST_F(TcpServPlgTest, SameAddressKeepsPeersNewAddressDropsThem) {
  LoadSvr();
  TestSocket a(addr);
  ASSERT_TRUE(Eventually([&] { return Online() == 1; }));
  LoadSvr();  // "127.0.0.1:0" again
  EXPECT_EQ(svr->Server()->GetListenAddr(), addr);
  EXPECT_EQ(Online(), 1);

  auto s = Load<PlgNetTCPSvr>(R"({"id":"svr1","type":"net.tcpsvr","conf":{"addr":"127.0.0.1:00"}})");
  EXPECT_TRUE(a.PeerClosed());
  ASSERT_TRUE(Eventually([&] { return !s->Server()->GetListenAddr().empty(); }));
  TestSocket b(s->Server()->GetListenAddr());
  EXPECT_TRUE(Eventually([&] { return Online() == 1; }));
  EXPECT_EQ(Status().StringByName("addr", ""), "127.0.0.1:00");
}

TEST_F(TcpServPlgTest, BytesWithoutPeersAreCountedAndDropped) {
  LoadSvr();
  EXPECT_FALSE(svr->DispatchData("t", {}, corekit::Bytes(std::string("12345")), {}));
  EXPECT_FALSE(svr->DispatchData("t", {}, corekit::Bytes(std::string("678")), {}));
  std::string size = Status().StringByName("input-size", "");
  EXPECT_NE(size.find("(s) 8 B,"), std::string::npos) << size;  // bytes in total
  EXPECT_TRUE(size.ends_with("(s) 2")) << size;                   // events in total
}

TEST_F(TcpServPlgTest, InputHandleBytesGoToEveryPeer) {
  auto src = Load<testing::SourcePlug>(R"({"id":"src1","type":"test.tcpsource"})");
  LoadSvr(R"(,"input":{"id":"src1","topic":"raw"})");
  TestSocket a(addr);
  ASSERT_TRUE(Eventually([&] { return Online() == 1; }));
  src->Send("raw", corekit::Bytes(std::string("abc")));
  EXPECT_EQ(a.Recv(3), "abc");
  EXPECT_NE(Status().StringByName("input-ex", "").find("src1"), std::string::npos);
}

TEST_F(TcpServPlgTest, SendQueueLimitFallsBackOutsideItsRange) {
  struct Case {
    const char* member;
    int64_t limit;
  } cases[] = {
      {"", 102400},
      {R"(,"sending-max-cache":1024)", 10240},
      {R"(,"sending-max-cache":1025)", 1025},
      {R"(,"sending-max-cache":10485760)", 10485760},
      {R"(,"sending-max-cache":10485761)", 10240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    LoadSvr(c.member);
    EXPECT_EQ(Status().AsInt64("sending-max-cache", 0), c.limit);
  }
}

TEST_F(TcpServPlgTest, ShowLevelAndReceiveRecordingPages) {
  LoadSvr();
  EXPECT_TRUE(Eventually([&] { return History("]侦听成功") == 1; }));
  EXPECT_EQ(Page(*svr, "type=96").second, R"({"code":0,"lvl":2})");
  EXPECT_EQ(Page(*svr, "type=96&lvl=3").second, R"({"code":0,"lvl":3})");
  Load<PlgNetTCPSvr>(R"({"id":"svr1","type":"net.tcpsvr","conf":{"addr":"127.0.0.1:00","output":"sink1"}})");
  ASSERT_TRUE(Eventually([&] { return !svr->Server()->GetListenAddr().empty(); }));
  addr = svr->Server()->GetListenAddr();

  TestSocket a(addr);
  ASSERT_TRUE(Eventually([&] { return Online() == 1; }));  // accepting comes after the listening message
  EXPECT_EQ(History("]侦听成功"), 1) << "level 2 is below the show level 3";
  EXPECT_EQ(Page(*svr, "type=97&flag=2").second, R"({"code":0,"flag":2})");
  ASSERT_TRUE(a.Send(std::string("\x01\xab", 2)));
  ASSERT_TRUE(Eventually([&] { return History("]:01AB") == 1; }));
  EXPECT_EQ(Page(*svr, "type=97&flag=1").second, R"({"code":0,"flag":1})");
  ASSERT_TRUE(a.Send("txt"));
  ASSERT_TRUE(Eventually([&] { return History("]:txt") == 1; }));
  EXPECT_EQ(Page(*svr, "type=97").second, R"({"code":0,"flag":0})");
  ASSERT_TRUE(a.Send("off"));
  ASSERT_TRUE(Eventually([&] { return sink->All().ends_with("off"); }));
  EXPECT_EQ(History("]:off"), 0);
  EXPECT_NE(Page(*svr, "type=98").second.find("]:txt"), std::string::npos);
}

TEST_F(TcpServPlgTest, ConnectionListPage) {
  LoadSvr(R"(,"monitor-flag":0)");
  auto [code, body] = Page(*svr, "type=1");
  EXPECT_EQ(code, 503);
  EXPECT_EQ(body, "503 none connection!\n");

  TestSocket a(addr);
  ASSERT_TRUE(Eventually([&] { return Online() == 1; }));
  auto [rows, err] = wrapper::NewSVFromBuf(Page(*svr, "type=1&json=1").second);
  ASSERT_FALSE(err);
  ASSERT_EQ(rows.Length(), 1);
  auto row = rows.ValueByIndex(0);
  std::vector<std::string> keys;
  row.Range([&](std::string_view key, const wrapper::SuperValue&) {
    keys.emplace_back(key);
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"from", "recv-info", "send-info", "start-t", "timeout-t", "cache-size",
                                            "lastwarning"}));
  EXPECT_TRUE(row.StringByName("timeout-t", "").ends_with("(s)"));
  EXPECT_EQ(svr->Server()->MonitorFlag, 1) << "the list turns the monitors on";
  std::string html = Page(*svr, "type=1").second;
  EXPECT_NE(html.find("连接地址"), std::string::npos);
}

TEST_F(TcpServPlgTest, StatusRecordAndIndex) {
  LoadSvr(R"(,"maxonline":5,"timeout-secs":90)");
  auto v = Status();
  std::vector<std::string> keys;
  v.Range([&](std::string_view key, const wrapper::SuperValue&) {
    keys.emplace_back(key);
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"plugid", "uuid", "input-size", "addr", "online", "sending-max-cache",
                                            "checktimeout-active", "maxonline", "active", "listen-err", "output",
                                            "input-ex", "now"}));
  EXPECT_EQ(v.StringByName("checktimeout-active", ""), "1分 30秒");
  EXPECT_EQ(v.AsInt64("maxonline", 0), 5);
  EXPECT_TRUE(v.AsBool("active", false));
  EXPECT_NE(v.StringByName("output", "").find("sink1"), std::string::npos);
  std::string html = Page(*svr, "type=99").second;
  EXPECT_NE(html.find("HEX显示"), std::string::npos);
  std::string index = Page(*svr, "").second;
  for (const char* line : {R"(<div><a href="status?type=97&flag=0">monitor-recv-flag</a></div>)",
                           R"(<div><a href="status?type=96&lvl=">msgshowlvl</a></div>)",
                           R"(<div><a href="status?type=1&n=100&searchval=">client-lst</a></div>)"}) {
    EXPECT_NE(index.find(line), std::string::npos) << line;
  }
}

TEST_F(TcpServPlgTest, AnAddressInUseIsShownAndLoggedOnceUntilItListens) {
  auto taken = std::make_unique<hnet::TestListener>();
  const std::string busy = taken->Addr();
  svr = Load<PlgNetTCPSvr>(R"({"id":"svr1","type":"net.tcpsvr","conf":{"addr":")" + busy + R"("}})");
  ASSERT_TRUE(svr);
  ASSERT_TRUE(Eventually([&] { return !Status().StringByName("listen-err", "").empty(); }));
  EXPECT_NE(Status().StringByName("listen-err", "").find("Address already in use"), std::string::npos);
  EXPECT_FALSE(Status().AsBool("active", true));
  taken.reset();
  ASSERT_TRUE(Eventually([&] { return Status().AsBool("active", false); }));
  EXPECT_EQ(Status().StringByName("listen-err", "x"), "");
  // However many attempts failed: one line for the reason, one for the end.
  EXPECT_EQ(History("侦听异常"), 1);
  EXPECT_EQ(History("侦听成功"), 1);
}

TEST_F(TcpServPlgTest, StatusOutputTicksWithOnlineCount) {
  LoadSvr(R"(,"status-o":{"id":"sink1","topic":"st","interval":1,"templ":"{\"kind\":\"svr\"}"})");
  TestSocket a(addr);
  ASSERT_TRUE(Eventually([&] { return Online() == 1; }));
  ASSERT_TRUE(Eventually(
      [&] {
        for (const auto& g : sink->Taken()) {
          if (g.topic == "st") return true;
        }
        return false;
      },
      std::chrono::seconds(10)));
}

TEST_F(TcpServPlgTest, ReleaseAndCloseEndEverything) {
  for (bool viaRegistry : {true, false}) {
    SCOPED_TRACE(viaRegistry);
    LoadSvr();
    TestSocket a(addr);
    ASSERT_TRUE(Eventually([&] { return Online() == 1; }));
    auto server = svr->Server();
    if (viaRegistry) {
      plgbase::PlgLoadCloseConfEx("svr1", 0);
    } else {
      svr->Close();
    }
    EXPECT_TRUE(svr->IsRelease());
    EXPECT_FALSE(svr->Server());
    EXPECT_FALSE(server->GetActive());
    EXPECT_EQ(server->GetOnlineCnt(), 0u);  // stopped only once every connection is gone
    EXPECT_TRUE(a.PeerClosed());
    EXPECT_FALSE(svr->DispatchData("t", {}, corekit::Bytes(std::string("late")), {}));
    EXPECT_FALSE(svr->Close());
    EXPECT_EQ(History("主动请求断线(DisconnectAll)"), 1);
    plgbase::DeferPlugs();
    sink = Load<testing::SinkPlug>(R"({"id":"sink1","type":"test.tcpsink"})");
  }
}

}  // namespace
}  // namespace plgnet
