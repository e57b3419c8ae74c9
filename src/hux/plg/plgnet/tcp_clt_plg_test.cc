#include "hux/plg/plgnet/tcp_clt_plg.h"

#include <gtest/gtest.h>

#include "corekit/format.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgnet/tcp_plg_testing.h"

namespace plgnet {
namespace {

using testing::Eventually;
using testing::Load;
using testing::Page;
using testing::Peer;

class TcpCltPlgTest : public testing::TcpPlugTest {
 protected:
  // Loads "clt1" with the configuration members given.
  std::shared_ptr<PlgNetTcpClt> LoadClt(const std::string& members) {
    return Load<PlgNetTcpClt>(corekit::Sprintf(R"({"id":"clt1","type":"net.tcpclt.raw","conf":{%s}})", members));
  }
  std::string Status(PlgNetTcpClt& clt, const std::string& key) {
    return testing::StatusObject(clt).StringByName(key, "");
  }

  // The peer accepts before the client has seen its connect complete.
  static bool Connected(PlgNetTcpClt& clt, Peer& peer, int online = 1) {
    return Eventually([&] { return peer.Online() == online && clt.Conn()->Connected(); });
  }
};

TEST_F(TcpCltPlgTest, RelaysRawBytesBothWays) {
  Peer peer;
  auto clt = LoadClt(corekit::Sprintf(R"("remoteaddr":"%s","output":"sink1")", peer.addr));
  ASSERT_TRUE(clt);
  ASSERT_TRUE(Connected(*clt, peer));

  const std::string raw("\x00\x01\xffraw", 6);
  EXPECT_FALSE(clt->SendKVs("t", {corekit::Bytes(raw)}));
  ASSERT_TRUE(Eventually([&] { return peer.Received() == raw; }));

  EXPECT_FALSE(clt->SendKVs("t", corekit::MakeArgs("a", 1)));
  ASSERT_TRUE(Eventually([&] { return peer.Received().size() > raw.size() && peer.Received().back() == '}'; }));
  std::string json = peer.Received().substr(raw.size());
  auto [v, err] = wrapper::NewSVFromBuf(json);
  ASSERT_FALSE(err) << json;
  EXPECT_EQ(v.AsInt64("a", 0), 1);
  EXPECT_NE(json.find('\n'), std::string::npos) << "indented: " << json;

  // Nothing is written for an odd list, a text value or data that is not bytes.
  EXPECT_FALSE(clt->SendKVs("t", corekit::MakeArgs("a")));
  EXPECT_FALSE(clt->SendKVs("t", corekit::MakeArgs(std::string("text"))));
  EXPECT_FALSE(clt->DispatchData("t", {}, std::string("text"), {}));
  EXPECT_FALSE(clt->DispatchData("t", {}, corekit::Bytes(std::string("|end")), {}));
  ASSERT_TRUE(Eventually([&] { return peer.Received().ends_with("|end"); }));
  EXPECT_EQ(peer.Received(), raw + json + "|end");

  peer.SendToLast("hello");
  ASSERT_TRUE(Eventually([&] { return sink->All() == "hello"; }));
  auto got = sink->Taken();
  EXPECT_FALSE(got.front().sender.has_value());
  EXPECT_FALSE(got.front().tagged);
}

TEST_F(TcpCltPlgTest, WritesBeforeTheFirstConfigurationFail) {
  auto clt = std::make_shared<PlgNetTcpClt>();
  EXPECT_EQ(clt->SendKVs("t", {corekit::Bytes(std::string("x"))}).Error(), "WS连接尚未进行创建");
  EXPECT_EQ(clt->DispatchData("t", {}, corekit::Bytes(std::string("x")), {}).Error(), "WS连接尚未进行创建");
  EXPECT_EQ(clt->OnObjectNotify({}, 2, std::string("{}")).second.Error(), "非法的JSON配置");
  // Configured without address: a connection that waits, and writes that go nowhere.
  auto [conf, err] = wrapper::NewSVFromBuf("{}");
  ASSERT_FALSE(err);
  EXPECT_TRUE(utils::ErrIsUnChangedErr(clt->OnObjectNotify({}, 2, conf).second));
  EXPECT_FALSE(clt->SendKVs("t", {corekit::Bytes(std::string("x"))}));
  EXPECT_FALSE(clt->Conn()->Active());
  clt->Close();
}

TEST_F(TcpCltPlgTest, SameAddressKeepsTheConnectionNewAddressMovesIt) {
  Peer first, second;
  const std::string conf1 = corekit::Sprintf(R"("remoteaddr":"%s")", first.addr);
  auto clt = LoadClt(conf1);
  // The online count goes up before the accept callback has counted it.
  ASSERT_TRUE(Eventually([&] { return first.Online() == 1 && first.Accepted() == 1; }));

  auto [same, err] = wrapper::NewSVFromBuf("{" + conf1 + "}");
  ASSERT_FALSE(err);
  EXPECT_TRUE(utils::ErrIsUnChangedErr(clt->ReloadConf(same)));
  EXPECT_TRUE(LoadClt(conf1));  // the registry counts the unchanged result as success
  EXPECT_EQ(first.Accepted(), 1);
  EXPECT_EQ(first.Online(), 1);

  auto [moved, err2] = wrapper::NewSVFromBuf(corekit::Sprintf(R"({"remoteaddr":"%s"})", second.addr));
  ASSERT_FALSE(err2);
  EXPECT_FALSE(clt->ReloadConf(moved));
  ASSERT_TRUE(Eventually([&] { return first.Online() == 0 && second.Online() == 1; }));
  EXPECT_NE(Status(*clt, "lastdis").find("]配置改变"), std::string::npos) << Status(*clt, "lastdis");
  EXPECT_EQ(Status(*clt, "remote-addr"), second.addr);
  EXPECT_EQ(first.Accepted(), 1);
}

TEST_F(TcpCltPlgTest, ReconnectsAndSendsTheGreetingAfterEveryConnect) {
  auto peer = std::make_unique<Peer>();
  const std::string addr = peer->addr;
  auto clt = LoadClt(corekit::Sprintf(R"("remoteaddr":"%s","afterconnected":{"str":"HELLO\r\n"},"send-queue":1)", addr));
  ASSERT_TRUE(Eventually([&] { return peer->Received() == "HELLO\r\n"; }));

  peer.reset();  // the server goes away
  ASSERT_TRUE(Eventually([&] { return !Status(*clt, "lastdis").empty(); }));
  peer = std::make_unique<Peer>(addr);
  ASSERT_TRUE(Eventually([&] { return peer->Received() == "HELLO\r\n"; }));
  EXPECT_EQ(Status(*clt, "conn-n"), "2");
  EXPECT_EQ(Status(*clt, "send-afterconnected-str"), "HELLO\r\n");
}

TEST_F(TcpCltPlgTest, QueuedWritesKeepTheirOrder) {
  Peer peer;
  auto clt = LoadClt(corekit::Sprintf(R"("remoteaddr":"%s","send-queue":1)", peer.addr));
  ASSERT_TRUE(Connected(*clt, peer));
  std::string want;
  for (int i = 0; i < 200; i++) {
    std::string part = corekit::Sprintf("<%d>", i);
    want += part;
    clt->SendKVs("t", {corekit::Bytes(part)});
  }
  EXPECT_TRUE(Eventually([&] { return peer.Received() == want; })) << peer.Received();
}

TEST_F(TcpCltPlgTest, InputHandleBytesAreWrittenToThePeer) {
  Peer peer;
  auto src = Load<testing::SourcePlug>(R"({"id":"src1","type":"test.tcpsource"})");
  auto clt = LoadClt(corekit::Sprintf(R"("remoteaddr":"%s","input":{"id":"src1","topic":"raw"})", peer.addr));
  ASSERT_TRUE(Connected(*clt, peer));
  src->Send("raw", std::string("text is ignored"));
  src->Send("raw", corekit::Bytes(std::string("abc")));
  ASSERT_TRUE(Eventually([&] { return peer.Received() == "abc"; })) << peer.Received();
}

TEST_F(TcpCltPlgTest, StatusPages) {
  Peer peer;
  auto clt = LoadClt(corekit::Sprintf(R"("remoteaddr":"%s","debug-mode":1)", peer.addr));
  ASSERT_TRUE(Eventually([&] { return peer.Online() == 1; }));

  EXPECT_EQ(Page(*clt, "type=98").second, "");
  EXPECT_EQ(Page(*clt, "type=1&json=1").second, "[]");
  auto v = testing::StatusObject(*clt);
  std::vector<std::string> keys;
  v.Range([&](std::string_view key, const wrapper::SuperValue&) {
    keys.emplace_back(key);
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"plugid", "uuid", "remote-addr", "recv-monitor", "send-monitor",
                                            "send-queue", "send-afterconnected-str", "conn-n", "debug-mode",
                                            "lastdis"}));
  EXPECT_EQ(v.StringByName("plugid", ""), "clt1");
  EXPECT_EQ(v.AsInt64("debug-mode", 0), 1);
  // Integers past a byte's range are kept and shown as configured.
  auto wide = LoadClt(corekit::Sprintf(R"("remoteaddr":"%s","debug-mode":999,"send-queue":257)", peer.addr));
  EXPECT_EQ(testing::StatusObject(*wide).AsInt64("debug-mode", 0), 999);
  EXPECT_EQ(testing::StatusObject(*wide).AsInt64("send-queue", 0), 257);
  EXPECT_NE(Page(*clt, "type=99").second.find("remote-addr"), std::string::npos);
  std::string index = Page(*clt, "").second;
  EXPECT_NE(index.find(R"(<div><a href="status?type=99">status</a></div>)"), std::string::npos) << index;
  EXPECT_NE(index.find(R"(<div><a href="status?type=98&n=100&searchval=">msglist</a></div>)"), std::string::npos);
}

TEST_F(TcpCltPlgTest, ReleaseClosesTheConnectionForGood) {
  Peer peer;
  auto clt = LoadClt(corekit::Sprintf(R"("remoteaddr":"%s","output":"sink1")", peer.addr));
  ASSERT_TRUE(Connected(*clt, peer));
  plgbase::PlgLoadCloseConfEx("clt1", 0);
  EXPECT_TRUE(clt->IsRelease());
  EXPECT_FALSE(clt->Conn()->Active());  // the loop has ended: nothing dials again
  ASSERT_TRUE(Eventually([&] { return peer.Online() == 0; }));
  EXPECT_FALSE(clt->SendKVs("t", {corekit::Bytes(std::string("late"))}));
  EXPECT_EQ(peer.Accepted(), 1);
  EXPECT_TRUE(Status(*clt, "lastdis").ends_with("]STOP")) << Status(*clt, "lastdis");
}

}  // namespace
}  // namespace plgnet
