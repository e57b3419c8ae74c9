/*
 * Drives client nodes against real loopback sockets and checks what they publish. The Recorder
 * turns hub events into lines with fields split by "|", such as "evt/notify|5|checkStart", and the
 * tests compare these lines or their codes. Events come from other threads, so Eventually repeats
 * a check until it holds. Where a time-out or dial interval matters, a test clock is moved by hand
 * in place of real waiting.
 */
#include "vek-plugs/sp/tcpnode/tcp_client_node.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corekit/clock.h"
#include "corekit/held_port_testing.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/tcpnode/register.h"
#include "vek-plugs/sp/tcpnode/tcpnode_testing.h"
#include "vekbase/core/vnet/vnet_testing.h"

namespace tcpnode {
namespace {

using sputils::kTopicData;
using sputils::kTopicNotify;
using sputils::kTopicNotifyExt;
using testing::Eventually;
using testing::Recorder;

std::shared_ptr<TcpClientNode> NewNode(const std::string& key) { return std::make_shared<TcpClientNode>(key); }

std::string Key(const std::string& addr, const std::string& more = "") {
  return "addr=" + addr + (more.empty() ? "" : "&" + more);
}

// One whole life of a node: start, connect, data both ways, the peer's close and the node's Close.
TEST(TcpClientNodeTest, EventsComeInOrderAndBytesFlowBothWays) {
  vnet::LoopListener peer;
  // The hour keeps the node from dialling again after the peer closes, which would add codes to
  // the list checked at the end.
  auto node = NewNode(Key(peer.Addr(), "reconnectMinInterval=1h"));
  Recorder rec(node->Hub(), {kTopicNotify, kTopicData, kTopicNotifyExt});
  ASSERT_FALSE(node->CheckStart());
  // The single 5 in the code list below shows that the second start published nothing.
  ASSERT_FALSE(node->CheckStart());  // once
  int fd = peer.Accept();
  // Two codes are the start (5) and the connection (2).
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() == 2; }));
  ::send(fd, "hello", 5, MSG_NOSIGNAL);
  ASSERT_TRUE(Eventually([&] { return rec.Data() == "hello"; }));
  EXPECT_EQ(node->Pub("t9", 0, corekit::MakeArgs(std::string("ping"))), 1);
  EXPECT_EQ(vnet::recvN(fd, 4), "ping");
  // Code 9 carries the byte count, the bytes and the topic given to Pub.
  ASSERT_TRUE(Eventually([&] { return rec.Has("evt/notifyext|9|4|ping|t9"); }));
  ::close(fd);
  ASSERT_TRUE(Eventually([&] { return rec.Has("evt/notify|3||EOF"); })) << ::testing::PrintToString(rec.Lines());
  EXPECT_FALSE(node->Close());
  // Close waited for the last event.
  EXPECT_EQ(rec.NotifyCodes(), (std::vector<int64_t>{5, 2, 3, 8}));
  EXPECT_EQ(rec.Of(kTopicNotify).front(), "evt/notify|5|checkStart");
  EXPECT_TRUE(rec.HasPrefix("evt/notify|2|127.0.0.1:"));
  EXPECT_EQ(rec.Of(kTopicData), (std::vector<std::string>{"DATA|0|hello|"}));
  EXPECT_EQ(rec.Of(kTopicNotify).back(), "evt/notify|8|innerHandleRecv");
  EXPECT_EQ(node->GetStatus({}), "addr=" + peer.Addr() + "&recvtimeout=0s&reconnectMinInterval=1h0m0s&msg=shutdown");
}

// The type's alias and the topic do not tell nodes apart, while the address and connrand do. The
// node itself does not read connrand; it just lets one address have several connections.
TEST(TcpClientNodeTest, AliasesShareOneNodePerCanonicalKey) {
  Register();
  struct Row {
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"conntype=tcpclt&addr=127.0.0.1:9&topic=x", "conntype=tcpclient&addr=127.0.0.1:9&topic=y", true},
      {"conntype=tcpclient&addr=127.0.0.1:9", "conntype=tcpclient&addr=127.0.0.1:9&connrand=2", false},
      {"conntype=tcpclient&addr=127.0.0.1:9", "conntype=tcpclient&addr=127.0.0.1:10", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " / " + row.b);
    corekit::StrMap ma, mb;
    ma.URLFormDecode(row.a);
    mb.URLFormDecode(row.b);
    auto [ra, ea] = sputils::CheckCreateSPObjRef(ma);
    auto [rb, eb] = sputils::CheckCreateSPObjRef(mb);
    ASSERT_FALSE(ea);
    ASSERT_FALSE(eb);
    EXPECT_EQ(ra == rb, row.same);
    ra->ReleaseRef();
    rb->ReleaseRef();
  }
}

// A negative recvtimeout fails the check for a positive value, and "x" falls back to 0. A bare
// number is an interval in seconds, so 90 shows as 1m30s, while "soon" and the text "1m30s" both
// end at the 5 s default. The nodes are not started, hence "shutdown" in all rows.
TEST(TcpClientNodeTest, SettingsShowInTheStatusLine) {
  struct Row {
    const char* more;
    const char* timeouts;
  } rows[] = {
      {"", "recvtimeout=0s&reconnectMinInterval=5s"},
      {"recvtimeout=0&reconnectMinInterval=0", "recvtimeout=0s&reconnectMinInterval=0s"},
      {"recvtimeout=-3&reconnectMinInterval=10", "recvtimeout=0s&reconnectMinInterval=10s"},
      {"recvtimeout=x&reconnectMinInterval=soon", "recvtimeout=0s&reconnectMinInterval=5s"},
      {"recvtimeout=30&reconnectMinInterval=1m30s", "recvtimeout=30s&reconnectMinInterval=5s"},
      {"recvtimeout=30&reconnectMinInterval=90", "recvtimeout=30s&reconnectMinInterval=1m30s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.more);
    auto node = NewNode(Key("127.0.0.1:9", row.more));
    EXPECT_EQ(node->GetStatus({}), std::string("addr=127.0.0.1:9&") + row.timeouts + "&msg=shutdown");
  }
}

TEST(TcpClientNodeTest, RefusedDialsAreReportedAndPaced) {
  vnet::LoopListener refusing(false);
  corekit::ScopedTestClock clock;
  const std::string addr = refusing.Addr();
  // The network setting is kept but does not change the dial: the error below still says "dial
  // tcp".
  auto node = NewNode(Key(addr, "network=udp&reconnectMinInterval=10"));
  Recorder rec(node->Hub(), {kTopicNotify});
  // Not started, so there is no connection and nothing is queued for later.
  EXPECT_EQ(node->Pub("t", 0, corekit::MakeArgs(std::string("x"))), -1);
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() == 2; }));
  EXPECT_EQ(rec.Of(kTopicNotify)[1], "evt/notify|4|dial tcp " + addr + ": connection refused");
  EXPECT_EQ(node->GetStatus({}), "addr=" + addr + "&recvtimeout=0s&reconnectMinInterval=10s&msg=dial tcp " + addr +
                                     ": connection refused");
  EXPECT_EQ(node->GetConnString(), addr);
  // The next dial once the interval has passed, not before.
  corekit::Duration advanced = 0;
  // Each try moves the clock by one second. The first dial began before any of these steps, so a
  // second failure with less than 10 s added up would mean the interval was not kept.
  ASSERT_TRUE(Eventually([&] {
    clock.Advance(corekit::Second);
    advanced += corekit::Second;
    return rec.NotifyCodes().size() == 3;
  }));
  EXPECT_GE(advanced, 10 * corekit::Second);
  EXPECT_EQ(rec.NotifyCodes(), (std::vector<int64_t>{5, 4, 4}));
  EXPECT_EQ(node->Pub("t", 0, corekit::MakeArgs(int64_t{1})), -1);
  node->Close();
}

// A port the resolver would wrap into another one is refused, not dialled.
TEST(TcpClientNodeTest, PortOutsideItsRangeIsRefused) {
  // 99999 is above 65535, the highest port; cut to 16 bits it would become 34463.
  auto node = NewNode(Key("127.0.0.1:99999", ""));
  Recorder rec(node->Hub(), {kTopicNotify});
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() >= 2; }));
  EXPECT_EQ(rec.Of(kTopicNotify)[1], "evt/notify|4|dial tcp 127.0.0.1:99999: invalid port");
  node->Close();
}

TEST(TcpClientNodeTest, RedialsAPeerThatCameBack) {
  // Held below the ephemeral range: the peer comes back on it.
  const corekit::testing::HeldPort held;
  const auto port = static_cast<uint16_t>(held.port());
  int first = testing::ListenLoopback(port);
  // With an interval of 0 the redial policy alone spaces the dials.
  auto node = NewNode(Key("127.0.0.1:" + std::to_string(port), "reconnectMinInterval=0"));
  Recorder rec(node->Hub(), {kTopicNotify, kTopicData});
  node->CheckStart();
  int gone = ::accept(first, nullptr, nullptr);
  ASSERT_GE(gone, 0);
  // The peer stops listening, then drops the connection: redials are
  // refused until it listens again.
  ::close(first);
  ::close(gone);
  ASSERT_TRUE(Eventually([&] { return rec.Has("evt/notify|3||EOF"); }));
  int again = testing::ListenLoopback(port);
  ASSERT_GE(again, 0) << errno;
  // Blocks until the node's next redial reaches the new listener.
  int fd = ::accept(again, nullptr, nullptr);
  ASSERT_GE(fd, 0);
  ::send(fd, "back", 4, MSG_NOSIGNAL);
  // The first connection carried no data, so these bytes prove that the second one is being read.
  ASSERT_TRUE(Eventually([&] { return rec.Data() == "back"; }));
  node->Close();
  ::close(fd);
  ::close(again);
}

TEST(TcpClientNodeTest, SilentConnectionIsDroppedAfterTheReceiveTimeOut) {
  vnet::LoopListener peer;
  corekit::ScopedTestClock clock;
  // The hour outlasts all the clock steps here, so no redial can supply the third code.
  auto node = NewNode(Key(peer.Addr(), "recvtimeout=30&reconnectMinInterval=1h"));
  Recorder rec(node->Hub(), {kTopicNotify, kTopicData});
  node->CheckStart();
  int fd = peer.Accept();
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() == 2; }));
  // One second short of the time-out, so the connection must still be up for the byte that
  // follows.
  clock.Advance(29 * corekit::Second);
  ::send(fd, "x", 1, MSG_NOSIGNAL);  // activity: the time-out starts again
  // The stream notes the read time before it hands the data on, so once the byte is seen the
  // time-out counts from 29 s and not from the connect.
  ASSERT_TRUE(Eventually([&] { return rec.Data() == "x"; }));
  ASSERT_TRUE(Eventually([&] {
    clock.Advance(corekit::Second);
    return rec.NotifyCodes().size() == 3;
  }));
  // The reason is the one poll gave to RequestDis, not the read error that the shutdown causes.
  EXPECT_EQ(rec.Of(kTopicNotify)[2], "evt/notify|3||超时未收到数据, 请求断线");
  node->Close();
  ::close(fd);
}

TEST(TcpClientNodeTest, DialsThroughASocks5Proxy) {
  vnet::TestSocks5 proxy(0);
  auto node = NewNode(Key("10.1.2.3:2101", "proxydial=" + proxy.Addr()));
  Recorder rec(node->Hub(), {kTopicNotify});
  node->CheckStart();
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() >= 2; }));
  EXPECT_EQ(rec.NotifyCodes()[1], 2);
  EXPECT_EQ(node->GetConnString(), proxy.Addr() + ",10.1.2.3:2101");
  EXPECT_EQ(node->Pub("t", 0, corekit::MakeArgs(corekit::Bytes(std::string("data")))), 1);
  proxy.Join();
  EXPECT_EQ(proxy.relayed, "data");
  node->Close();
}

TEST(TcpClientNodeTest, CloseCutsADialInProgressShort) {
  vnet::LoopListener silentProxy;
  auto node = NewNode(Key("10.1.2.3:2101", "proxydial=" + silentProxy.Addr()));
  Recorder rec(node->Hub(), {kTopicNotify});
  node->CheckStart();
  // Accepted: the dial now waits for the proxy's answer.
  int fd = silentProxy.Accept();
  EXPECT_FALSE(node->Close());
  // No 4 for the cancelled dial, because the node was stopped by the time it failed. The 8 is
  // there already, since Close waits for it.
  EXPECT_EQ(rec.NotifyCodes(), (std::vector<int64_t>{5, 8}));
  ::close(fd);
}

TEST(TcpClientNodeTest, PeerThatStopsReadingIsCutOffAndPubNeverWaits) {
  vnet::LoopListener peer;
  auto node = NewNode(Key(peer.Addr(), "reconnectMinInterval=1h"));
  Recorder rec(node->Hub(), {kTopicNotify});
  node->CheckStart();
  int fd = peer.Accept();
  // A small receive buffer lets the peer's side fill early, so that the node's own queue starts to
  // grow.
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(Eventually([&] { return rec.NotifyCodes().size() == 2; }));
  const corekit::Args chunk = corekit::MakeArgs(corekit::Bytes(std::string(4096, 'z')));
  // The queue holds at most 2048 chunks or 16 MiB. At 4096 bytes a chunk, 2048 of them are 8 MiB,
  // so the count is reached first. The 100000 limit ends the loop if no cut-off comes.
  int pubs = 0;
  while (node->Pub("t", 0, chunk) == 1 && pubs < 100000) pubs++;
  EXPECT_LT(pubs, 100000);
  // A full queue and a missed write deadline both give a reason with this prefix.
  ASSERT_TRUE(Eventually([&] { return rec.HasPrefix("evt/notify|3||SlowConsumer:"); }))
      << ::testing::PrintToString(rec.Lines());
  node->Close();
  ::close(fd);
}

TEST(TcpClientNodeTest, WritesRacingDisconnectsReachNoOtherDescriptor) {
  vnet::LoopListener peer;
  vnet::LoopListener bystanders;
  // No least interval, so the node reconnects often and gives the race many chances.
  auto node = NewNode(Key(peer.Addr(), "reconnectMinInterval=0"));
  node->CheckStart();
  std::atomic<bool> stop{false};
  // Closing each connection at once makes the peer's hang-ups race with the writes too.
  std::thread accepter([&] {
    while (!stop.load()) {
      int fd = peer.Accept();
      if (fd >= 0) ::close(fd);
    }
  });
  std::thread writer([&] {
    const corekit::Args chunk = corekit::MakeArgs(std::string("from-node"));
    while (!stop.load()) node->Pub("t", 0, chunk);
  });
  // Descriptors freed by the node's closes are taken by new sockets here;
  // none of them may ever see the node's bytes.
  std::string seen;
  for (int i = 0; i < 200; i++) {
    // Does nothing in rounds where the node is between connections.
    node->RequestDis("test");
    testing::Client c(bystanders.Port());
    int s = bystanders.Accept();
    // 1000 microseconds: a round with no stray bytes costs about 1 ms here, and recv then returns
    // -1, which the check for a positive count leaves out.
    timeval tv{0, 1000};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[64];
    ssize_t n = ::recv(s, buf, sizeof buf, 0);
    if (n > 0) seen.append(buf, static_cast<size_t>(n));
    ::close(s);
  }
  stop = true;
  writer.join();
  node->Close();
  // The accepter may be blocked in Accept with no node left to dial it. This connection wakes it,
  // and as stop is already set its loop ends; without it the join could hang.
  testing::Client wake(peer.Port());
  accepter.join();
  EXPECT_EQ(seen, "");
}

}  // namespace
}  // namespace tcpnode
