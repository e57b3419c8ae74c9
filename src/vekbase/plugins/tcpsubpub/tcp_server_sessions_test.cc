#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "corekit/factory/factory.h"
#include "corekit/io_errors.h"
#include "corekit/strmap.h"
#include "hux/goutils/hnet/net_testing.h"
#include "platform/httpserver/heap_trim.h"
#include "platform/netio/io_pool.h"
#include "vekbase/plugins/tcpsubpub/node_stores.h"
#include "vekbase/plugins/tcpsubpub/register.h"
#include "vekbase/plugins/tcpsubpub/session_testing.h"
#include "vekbase/plugins/tcpsubpub/tcp_sessions.h"

namespace tcpsubpub {
namespace {

class TcpServerSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Register();
    netio::Context();
    threadsBefore = ThreadCount();
  }

  std::shared_ptr<TcpSession> create(const std::string& type, const std::string& id, const corekit::StrMap& conf) {
    rec.Watch(id);
    auto [obj, err] = factory::CreateInstance(type, corekit::MakeArgs(id, conf, corekit::ObjectPtr(rec.hub)));
    EXPECT_FALSE(err) << err.Error();
    return std::dynamic_pointer_cast<TcpSession>(std::any_cast<corekit::ObjectPtr>(obj));
  }
  // The id of the n-th admitted connection as session id reports it.
  std::string connID(const std::string& sessionid, size_t n) {
    std::string prefix = sessionid + ":31|";
    size_t seen = 0;
    for (const auto& l : rec.Lines()) {
      if (l.rfind(prefix, 0) == 0 && ++seen == n) return l.substr(prefix.size(), l.find('|', prefix.size()) - prefix.size());
    }
    return "";
  }

  // Where the node of this network and configured address listens: port
  // 0 of the configuration is the port the system gave it.
  static std::string listening(const std::string& network, const std::string& configured) {
    auto ref = ServerNodeStore().CheckGetRef(ServerNodeKey(network, configured));
    const std::string at = NodeOf<TcpServerNode>(ref)->Listener()->GetListenAddr();
    ServerNodeStore().ReleaseRef(ref);
    return at;
  }

  size_t threadsBefore = 0;
  const std::string addr = "127.0.0.1:0";
  Recorder rec;
};

TEST_F(TcpServerSessionsTest, PublishesWritesAndPassesEvents) {
  auto pub = create("pub.tcpserver", "p", {{"connstr", "tcp4://" + addr}});
  auto sub = create("sub.tcpserver", "s", {{"connstr", addr}, {"pubque", "tcpsubpub-srv"}});
  auto* pubs = dynamic_cast<PubTcpServerSession*>(pub.get());
  ASSERT_NE(pubs, nullptr);
  EXPECT_EQ(pubs->Pub("", 0, corekit::MakeArgs(std::string("early"))), 0);  // before Start
  pub->Start();
  sub->Start();
  EXPECT_EQ(rec.Lines().front(), "p:2");
  EXPECT_TRUE(rec.WaitLine("p:20|tcp4:" + addr + "启动成功"));

  hnet::TestSocket peer(listening("tcp4", addr));
  ASSERT_TRUE(peer.ok());
  EXPECT_TRUE(tasks::Eventually([&] { return !connID("p", 1).empty() && !connID("s", 1).empty(); }));
  std::string id = connID("p", 1);
  EXPECT_EQ(id, connID("s", 1));
  EXPECT_EQ(id.rfind("1-", 0), 0u) << id;
  EXPECT_EQ(id.size(), 2u + 12u);

  EXPECT_EQ(pubs->Pub("x", 9, corekit::MakeArgs(corekit::Bytes(std::string("data")))), 1);
  EXPECT_EQ(pubs->Pub("", 0, corekit::MakeArgs(std::string("text"))), 1);
  EXPECT_EQ(peer.Recv(8), "datatext");
  EXPECT_TRUE(rec.WaitLine("p:32|" + id + "|b:text"));
  EXPECT_TRUE(peer.Send("xyz"));
  EXPECT_TRUE(rec.WaitLine("s:33|" + id + "|b:xyz"));

  EXPECT_EQ(pubs->Pub("", 0, {}), 0);
  EXPECT_EQ(pubs->Pub("", 0, corekit::MakeArgs(int64_t{7})), 0);
  EXPECT_TRUE(rec.WaitLine("p:21|err:没有要Pub的数据"));
  EXPECT_TRUE(rec.WaitLine("p:21|err:参数不是[]byte类型"));

  peer.Close();
  EXPECT_TRUE(rec.WaitLine("p:34|" + id + "|EOF"));
  EXPECT_TRUE(rec.WaitLine("s:34|" + id + "|EOF"));
  EXPECT_EQ(rec.CountPrefix("p:33|"), 0u);
  EXPECT_EQ(rec.CountPrefix("s:32|"), 0u);

  EXPECT_FALSE(pub->Close());
  EXPECT_EQ(pub->Close(), corekit::ErrClosedPipe);
  EXPECT_EQ(pubs->Pub("", 0, corekit::MakeArgs(std::string("late"))), 0);
  EXPECT_TRUE(rec.WaitLine("p:5"));
  EXPECT_FALSE(sub->Close());
  EXPECT_TRUE(rec.WaitLine("s:9"));
  EXPECT_TRUE(tasks::Eventually([&] { return ThreadCount() <= threadsBefore; })) << ThreadCount();
}

TEST_F(TcpServerSessionsTest, ClosingLastSessionEndsConnections) {
  auto sub = create("sub.tcpserver", "s", {{"connstr", addr}, {"network", "tcp"}});
  sub->Start();
  EXPECT_TRUE(rec.WaitLine("s:20|tcp:" + addr + "启动成功"));
  auto ref = ServerNodeStore().CheckGetRef(ServerNodeKey("tcp", addr));
  auto node = NodeOf<TcpServerNode>(ref);
  const std::string at = node->Listener()->GetListenAddr();
  hnet::TestSocket peer(at);
  EXPECT_TRUE(tasks::Eventually([&] { return !connID("s", 1).empty(); }));
  EXPECT_EQ(node->PubBuf(0, corekit::Bytes(std::string("n"))), 1);
  EXPECT_EQ(peer.Recv(1), "n");
  // A named close reason replaces the recorded one.
  node->Hub().Pub("notify-closed", 0, corekit::MakeArgs(std::string("bye")));
  EXPECT_TRUE(rec.WaitLine("s:34|" + connID("s", 1) + "|bye"));
  EXPECT_TRUE(peer.PeerClosed());

  hnet::TestSocket second(at);
  EXPECT_TRUE(tasks::Eventually([&] { return !connID("s", 2).empty(); }));
  ServerNodeStore().ReleaseRef(ref);
  node.reset();
  EXPECT_FALSE(sub->Close());
  EXPECT_TRUE(second.PeerClosed());
  EXPECT_TRUE(tasks::Eventually([&] { return ThreadCount() <= threadsBefore; })) << ThreadCount();
}

// A peer that never reads leaves megabytes queued; once it is gone they
// are handed back to the system.
TEST_F(TcpServerSessionsTest, QueueOfAPeerThatNeverReadsIsHandedBackWhenItIsGone) {
  std::atomic<int> trims{0};
  auto before = httpserver::SetHeapTrimmer([&trims] { trims++; });
  auto pub = create("pub.tcpserver", "p", {{"connstr", addr}});
  auto* pubs = dynamic_cast<PubTcpServerSession*>(pub.get());
  ASSERT_NE(pubs, nullptr);
  pub->Start();
  EXPECT_TRUE(rec.WaitLine("p:20|tcp4:" + addr + "启动成功"));
  hnet::TestSocket peer(listening("tcp4", addr), 4096);
  ASSERT_TRUE(tasks::Eventually([&] { return !connID("p", 1).empty(); }));
  // 16 MB: far more than the socket buffers take.
  const corekit::Bytes block(std::string(64 << 10, 'x'));
  for (int i = 0; i < 256; i++) EXPECT_EQ(pubs->Pub("", 0, corekit::MakeArgs(block)), 1);
  EXPECT_EQ(trims.load(), 0);

  peer.Close();
  EXPECT_TRUE(tasks::Eventually([&] { return rec.CountPrefix("p:34|" + connID("p", 1) + "|") == 1; }));
  EXPECT_TRUE(tasks::Eventually([&] { return trims.load() > 0; }));
  EXPECT_LT(rec.CountPrefix("p:32|"), 256u) << "the peer never read: most blocks stayed queued";
  pub->Close();
  httpserver::SetHeapTrimmer(before);
}

TEST_F(TcpServerSessionsTest, MaxOnlineRefusesSilently) {
  auto sub = create("sub.tcpserver", "s", {{"connstr", addr}, {"maxonline", "2"}});
  sub->Start();
  EXPECT_TRUE(rec.WaitLine("s:20|tcp4:" + addr + "启动成功"));
  auto ref = ServerNodeStore().CheckGetRef(ServerNodeKey("tcp4", addr));
  auto node = NodeOf<TcpServerNode>(ref);
  const std::string at = node->Listener()->GetListenAddr();
  // What the node counts as it tells of a close.
  std::atomic<int32_t> countAtClose{-1};
  rec.hub->Sub("count", "s", [&](const std::string&, const std::string&, const corekit::Args& args) {
    const auto* code = args.empty() ? nullptr : std::any_cast<int64_t>(&args[0]);
    if (code && *code == 34) countAtClose.store(node->ConnectCount());
    return true;
  });
  hnet::TestSocket p1(at), p2(at);
  EXPECT_TRUE(tasks::Eventually([&] { return rec.CountPrefix("s:31|") == 2; }));
  hnet::TestSocket p3(at);
  EXPECT_TRUE(p3.PeerClosed());
  EXPECT_EQ(rec.CountPrefix("s:31|"), 2u);
  EXPECT_EQ(rec.CountPrefix("s:34|"), 0u);
  p1.Close();
  EXPECT_TRUE(tasks::Eventually([&] { return rec.CountPrefix("s:34|") == 1; }));
  // The place is free by the 34: a peer connecting on it is let in.
  EXPECT_EQ(countAtClose.load(), 1);
  hnet::TestSocket p4(at);
  EXPECT_TRUE(tasks::Eventually([&] { return rec.CountPrefix("s:31|") == 3; }));
  EXPECT_TRUE(p4.Send("ok"));
  EXPECT_TRUE(tasks::Eventually([&] { return rec.CountPrefix("s:33|") == 1; }));
  ServerNodeStore().ReleaseRef(ref);
  sub->Close();
  rec.hub->Unsub("count", "s");
}

TEST_F(TcpServerSessionsTest, NetworkFromSettingsOrScheme) {
  struct Case {
    std::string connstr;
    std::string network;
    std::string keyNetwork, keyAddr;  // what the session must ask the store for
    std::string want;                 // the 20 event's text
  };
  const Case cases[] = {
      {":0", "", "tcp4", ":0", "tcp4::0启动成功"},
      {"tcp6://[::1]:0", "", "tcp6", "[::1]:0", "tcp6:[::1]:0启动成功"},
      {"tcp6://127.0.0.1:0", "tcp4", "tcp4", "127.0.0.1:0", "tcp4:127.0.0.1:0启动成功"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connstr);
    corekit::StrMap conf{{"connstr", c.connstr}};
    if (!c.network.empty()) conf["network"] = c.network;
    // Held first: a port another process holds for a moment is tried again soon.
    auto ref = ServerNodeStore().CheckGetRef(ServerNodeKey(c.keyNetwork, c.keyAddr));
    NodeOf<TcpServerNode>(ref)->ListenRetry.store(100 * corekit::Millisecond);
    auto s = create("sub.tcpserver", "s-" + c.connstr, conf);
    s->Start();
    EXPECT_TRUE(rec.WaitLine("s-" + c.connstr + ":20|" + c.want));
    s->Close();
    ServerNodeStore().ReleaseRef(ref);
    // The node closes on a thread of its own.
    EXPECT_TRUE(tasks::Eventually([&] { return ThreadCount() <= threadsBefore; }));
  }
}

TEST(TcpServerNodeTest, RetriesListeningUntilAddressIsFree) {
  vnet::LoopListener taken;
  auto node = std::make_shared<TcpServerNode>("tcp4", taken.Addr());
  node->ListenRetry.store(10 * corekit::Millisecond);
  Recorder rec;
  node->Hub().Sub("rec", "evt", [&](const std::string&, const std::string&, const corekit::Args& args) {
    rec.hub->Pub("n", 0, args);
    return true;
  });
  rec.Watch("n");
  node->checkStart();
  EXPECT_TRUE(tasks::Eventually([&] { return rec.CountPrefix("n:21|err:") >= 2; }));
  EXPECT_EQ(node->Listener()->Status(), -1);
  EXPECT_NE(node->Listener()->StatusString().find("侦听失败:(network:tcp4, addr:" + taken.Addr() + ")"),
            std::string::npos)
      << node->Listener()->StatusString();
  taken.Close();
  EXPECT_TRUE(rec.WaitLine("n:20|tcp4:" + taken.Addr() + "启动成功"));
  EXPECT_EQ(node->Listener()->Status(), 1);
  EXPECT_FALSE(node->Close());
  EXPECT_EQ(node->Listener()->Status(), 0);
}

}  // namespace
}  // namespace tcpsubpub
