#include "vek-plugs/sp/tcpnode/tcp_server_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "hux/goutils/utils/logger_testing.h"
#include "platform/httpserver/heap_trim.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/tcpnode/tcpnode_testing.h"

namespace tcpnode {
namespace {

using sputils::kTopicData;
using sputils::kTopicNotify;
using sputils::kTopicNotifyExt;
using testing::Client;
using testing::Eventually;
using testing::Recorder;
using testing::StatusField;

// A started node on a free loopback port.
struct Served {
  explicit Served(const std::string& more = "")
      : node(std::make_shared<TcpServerNode>("addr=127.0.0.1:0" + (more.empty() ? "" : "&" + more))),
        rec(node->Hub(), {kTopicNotify, kTopicData, kTopicNotifyExt}) {
    node->CheckStart();
    EXPECT_TRUE(Eventually([&] { return !Listen().empty(); }));
    port = testing::PortOf(Listen());
  }
  ~Served() { node->Close(); }
  std::string Listen() { return StatusField(node->GetStatus({}), "listen"); }
  bool Online(int n) {
    return Eventually([&] { return StatusField(node->GetStatus({}), "online") == std::to_string(n); });
  }
  // The connection ids of event 2, in order, once at least n have come:
  // "online" counts a connection before its event reaches the recorder.
  std::vector<std::string> Ids(size_t n = 0) {
    std::vector<std::string> out;
    Eventually([&] {
      out.clear();
      for (auto& l : rec.Of(kTopicNotify)) {
        if (l.starts_with("evt/notify|2|")) out.push_back(l.substr(13, l.find('|', 13) - 13));
      }
      return out.size() >= n;
    });
    return out;
  }

  std::shared_ptr<TcpServerNode> node;
  Recorder rec;
  uint16_t port = 0;
};

TEST(TcpServerNodeTest, PubReachesEveryConnectionAndReadsArePublished) {
  Served s;
  ASSERT_TRUE(Eventually([&] { return s.rec.Has("evt/notify|6|tcp4:127.0.0.1:0启动成功"); }));
  EXPECT_EQ(s.node->Pub("t", 0, corekit::MakeArgs(std::string("none"))), 0);
  Client a(s.port), b(s.port), c(s.port);
  ASSERT_TRUE(s.Online(3));
  // A connection takes publications once its connected event is out.
  const std::vector<std::string> ids = s.Ids(3);
  EXPECT_EQ(s.node->Pub("t", 0, corekit::MakeArgs(corekit::Bytes(std::string("abc")))), 3);
  EXPECT_EQ(s.node->Pub("t", 0, corekit::MakeArgs(int64_t{5})), -1);
  for (Client* cl : {&a, &b, &c}) EXPECT_EQ(cl->Recv(3), "abc");
  ASSERT_EQ(ids.size(), 3u);
  for (const std::string& id : ids) {
    EXPECT_TRUE(std::regex_match(id, std::regex("[123]-[0-9]{12}"))) << id;
    EXPECT_TRUE(s.rec.HasPrefix("evt/notify|2|" + id + "|id=" + id + "&addr=127.0.0.1:"));
    EXPECT_TRUE(Eventually([&] { return s.rec.Has("evt/notifyext|9|3|abc|" + id); })) << id;
  }
  EXPECT_TRUE(s.rec.Has("evt/notifyext|9|4|none|t"));
  EXPECT_TRUE(s.rec.Has("evt/notifyext|9|3|abc|t"));

  a.Send("hi");
  ASSERT_TRUE(Eventually([&] { return s.rec.Data() == "hi"; }));
  const std::string from = s.rec.Of(kTopicData).front();
  EXPECT_TRUE(from.starts_with("DATA|0|hi|")) << from;
  a.Close();
  const std::string aid = from.substr(10);
  ASSERT_TRUE(Eventually([&] { return s.rec.Has("evt/notify|3|" + aid + "|EOF"); }));
  ASSERT_TRUE(s.Online(2));
  EXPECT_EQ(s.node->Pub("t", 0, corekit::MakeArgs(std::string("x"))), 2);
}

TEST(TcpServerNodeTest, ConnectionsOverTheLimitAreClosedSilently) {
  Served s("maxonline=2");
  Client a(s.port), b(s.port);
  ASSERT_TRUE(s.Online(2));
  Client over(s.port);
  EXPECT_TRUE(over.Ended());
  b.Close();
  ASSERT_TRUE(s.Online(1));
  Client d(s.port);
  ASSERT_TRUE(s.Online(2));
  // The refused connection used up number 3. The events of different
  // connections come in no fixed order.
  std::vector<int> numbers;
  for (const std::string& id : s.Ids(3)) numbers.push_back(std::stoi(id));
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 4}));
}

// A listen that fails is logged (once, though the listener retries) and
// shown by the status until a listen succeeds.
TEST(TcpServerNodeTest, FailingListenIsLoggedAndShownByTheStatus) {
  Served taken;
  struct Case {
    std::string addr;
    std::string err;
  } cases[] = {
      {"127.0.0.1:70000", "invalid port"},
      {"127.0.0.1:" + std::to_string(taken.port), "Address already in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    utils::testing::ScopedCaptureLogger log;
    auto node = std::make_shared<TcpServerNode>("addr=" + c.addr);
    node->CheckStart();
    std::string err;
    EXPECT_TRUE(Eventually([&] { return (err = StatusField(node->GetStatus({}), "err")).find(c.err) != std::string::npos; }))
        << node->GetStatus({});
    EXPECT_TRUE(Eventually([&] { return log.logger->Has("]监听失败:" + err); })) << err;
    node->Close();
  }
}

TEST(TcpServerNodeTest, CloseEndsEveryConnectionWithItsReason) {
  auto s = std::make_unique<Served>();
  Client a(s->port), b(s->port);
  ASSERT_TRUE(s->Online(2));
  auto node = s->node;
  node->Close();
  EXPECT_TRUE(a.Ended());
  EXPECT_TRUE(b.Ended());
  for (const std::string& id : s->Ids()) EXPECT_TRUE(s->rec.Has("evt/notify|3|" + id + "|服务关闭")) << id;
  // The listener's loop ends after Close has returned.
  EXPECT_TRUE(Eventually([&] { return StatusField(node->GetStatus({}), "listen").empty(); })) << node->GetStatus({});
  Client late(s->port);
  EXPECT_FALSE(late.Connected() && late.Recv(1) != "");
}

TEST(TcpServerNodeTest, SlowReceiverIsCutOffWhileAnotherGetsEverything) {
  // The cut-off connection's megabytes of queue go back to the system.
  std::atomic<int> trims{0};
  auto before = httpserver::SetHeapTrimmer([&trims] { trims++; });
  Served s;
  Client slow(s.port, 4096);
  ASSERT_TRUE(s.Online(1));
  const std::string slowID = s.Ids(1)[0];
  Client fast(s.port);
  // A connection takes publications once its connected event is out, which
  // on a loaded machine can be well after "online" counts it.
  ASSERT_EQ(s.Ids(2).size(), 2u);
  std::string sent;
  std::string got;
  for (int i = 0; i < 4000; i++) {
    std::string chunk(4096, static_cast<char>('a' + i % 26));
    sent += chunk;
    s.node->Pub("t", 0, corekit::MakeArgs(corekit::Bytes(chunk)));
    // Keep up with the writer: only the slow one falls behind. The fast one
    // never has more than 256 chunks queued, an eighth of the bound, and is
    // read again after 256 Pubs, far inside the write deadline.
    if (i % 256 == 255) got += fast.Recv(256 * 4096);
  }
  got += fast.Recv(sent.size() - got.size());
  EXPECT_EQ(got.size(), sent.size()) << ::testing::PrintToString(s.rec.Of(kTopicNotify));
  EXPECT_TRUE(got == sent);
  ASSERT_TRUE(Eventually([&] { return s.rec.HasPrefix("evt/notify|3|" + slowID + "|SlowConsumer:"); }));
  EXPECT_TRUE(Eventually([&] { return trims.load() > 0; }));
  httpserver::SetHeapTrimmer(before);
}

TEST(TcpServerNodeTest, ASubscriberHeldByOneConnectionDoesNotHoldBackAnother) {
  Served s;
  tasks::Gate gate;
  Client a(s.port);
  ASSERT_TRUE(s.Online(1));
  const std::string aid = s.Ids(1)[0];
  s.node->Sub("holder", kTopicData, [&](const std::string&, const std::string&, const corekit::Args& args) {
    if (std::any_cast<std::string>(args.at(2)) == aid) gate.Pass();
    return true;
  });
  Client b(s.port);
  ASSERT_TRUE(s.Online(2));
  a.Send("a");
  b.Send("b");
  EXPECT_TRUE(Eventually([&] { return s.rec.Data().find('b') != std::string::npos; }));
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return s.rec.Data().size() == 2; }));
  s.node->Unsub("holder", kTopicData);
}

// A connection paused for subscribers that fall behind still sees its
// peer hang up, and what the peer sent before is delivered in full.
TEST(TcpServerNodeTest, PausedConnectionSeesItsPeerHangUpAndLosesNothing) {
  Served s;
  tasks::Gate gate;
  s.node->Sub("holder", kTopicData, [&](const std::string&, const std::string&, const corekit::Args&) {
    gate.Pass();
    return true;
  });
  // Over the lane's bound by less than the socket buffers hold, so that
  // the peer's close reaches the paused connection.
  const std::string sent((1 << 20) + (1 << 16), 'x');
  {
    Client c(s.port);
    ASSERT_TRUE(s.Online(1));
    c.Send(sent);
  }
  EXPECT_TRUE(s.Online(0));
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return s.rec.Data().size() == sent.size(); })) << s.rec.Data().size();
  s.node->Unsub("holder", kTopicData);
}

TEST(TcpServerNodeTest, ListenSettingsFailWithTheirErrors) {
  struct Row {
    const char* key;
    const char* err;
  } rows[] = {
      {"addr=[::1]:0", "listen tcp4 [::1]:0"},
      {"addr=127.0.0.1:0&network=", "没有配置连接(network:, addr:127.0.0.1:0)!"},
      {"network=tcp", "没有配置连接(network:tcp, addr:)!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    auto node = std::make_shared<TcpServerNode>(row.key);
    Recorder rec(node->Hub(), {kTopicNotify});
    node->CheckStart();
    EXPECT_TRUE(Eventually([&] { return rec.HasPrefix(std::string("evt/notify|7|") + row.err); }))
        << ::testing::PrintToString(rec.Lines());
    node->Close();
  }
  auto v6 = std::make_shared<TcpServerNode>("addr=[::1]:0&network=tcp");
  v6->CheckStart();
  EXPECT_TRUE(Eventually([&] { return StatusField(v6->GetStatus({}), "listen").starts_with("[::1]:"); }));
  v6->Close();
}

}  // namespace
}  // namespace tcpnode
