/*
 * Runs a real TcpServer on loopback sockets and checks what its peers receive, why connections go
 * offline and how the listener recovers from failures. The fixture builds an echo server but
 * leaves it stopped, so a test can set limits and callbacks first and then call Start() for the
 * address to connect to. The server's callbacks run on other threads than the test, so they record
 * into fixture state under mu or in atomics, and the tests poll that state with Eventually. The
 * later tests make peers stop reading, so that bytes pile up in the server, and check the backlog,
 * the closing reason and the release of memory.
 */
#include "hux/goutils/hnet/tcp_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "corekit/files_testing.h"
#include "hux/goutils/hnet/net_testing.h"
#include "hux/goutils/hnet/tcp_clt.h"
#include "hux/goutils/hnet/conn_socket.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "platform/httpserver/heap_trim.h"
#include "platform/netio/io_pool.h"

namespace hnet {
namespace {

using utils::Eventually;

// An echo server on 127.0.0.1 port 0 that remembers why connections left.
class TcpServerTest : public testing::Test {
 protected:
  // The echo goes through Send, so UseQueueSend decides which of the two sending paths a test
  // exercises. Port 0 lets the system pick a free port, so tests do not collide on a fixed one.
  void SetUp() override {
    server = NewTcpServerEx("t");
    server->OnRecvBufEvent = [](const TcpServerClientConnectionPtr& conn, std::string bytes) { conn->Send(bytes); };
    server->OnDisEvent = [this](const TcpServerClientConnectionPtr& conn) {
      std::lock_guard lock(mu);
      reasons[conn->GetHandle()] = conn->GetDisReason();
      // The stored pointer keeps the connection object alive after the server drops it, so a test
      // can still read its address.
      offline.push_back(conn);
    };
    server->OnErr = [this](TcpServer&, const corekit::Error&) { errors++; };
    server->SetAddress("127.0.0.1:0");
  }
  // The callbacks set in SetUp capture this, so the server is stopped while mu, reasons and
  // offline still exist.
  void TearDown() override { server->Stop(); }

  // Listening is reached some time after server->Start() returns, and the port picked for port 0
  // is known only then; an empty GetListenAddr means not listening yet. A timeout fails the test
  // but still returns, with an empty address.
  std::string Start() {
    server->Start();
    EXPECT_TRUE(Eventually([&] { return !server->GetListenAddr().empty(); }));
    return server->GetListenAddr();
  }
  // Polls, because a client's connect can succeed before the server has accepted and counted it,
  // and a disconnect is noticed later in the same way.
  bool OnlineIs(uint32_t n) {
    return Eventually([&] { return server->GetOnlineCnt() == n; });
  }
  // Looks the handle up with count first: operator[] alone would insert an empty reason for a
  // connection that is still online, and some tests read reasons.begin(). A handle never seen also
  // gives "<online>".
  std::string ReasonOf(uint32_t handle) {
    std::lock_guard lock(mu);
    return reasons.count(handle) ? reasons[handle] : "<online>";
  }
  // A snapshot in the order of RangeOnlineList, by ascending handle. The pointers stay valid after
  // their connections go offline.
  std::vector<TcpServerClientConnectionPtr> Online() {
    std::vector<TcpServerClientConnectionPtr> out;
    server->RangeOnlineList([&](const TcpServerClientConnectionPtr& c) {
      out.push_back(c);
      return true;
    });
    return out;
  }

  TcpServerPtr server;
  std::mutex mu;
  std::map<uint32_t, std::string> reasons;  // guarded by mu
  std::vector<TcpServerClientConnectionPtr> offline;  // guarded by mu
  // Atomic because OnErr counts here while the test thread polls it.
  std::atomic<int> errors{0};
};

// Both passes use the same server, so this also checks that a stopped server can be started again
// with another sending mode. The Stop of the first pass meets a server that was never started.
TEST_F(TcpServerTest, EchoesDirectAndQueued) {
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued" : "direct");
    server->Stop();
    server->UseQueueSend = queued;
    server->MonitorFlag = 1;
    std::string addr = Start();
    TestSocket c(addr);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.Send("hello"));
    EXPECT_EQ(c.Recv(5), "hello");
    // The pattern repeats every 251 bytes, which fits no power-of-two block size: offset 4096
    // holds 80 (4096 - 16 * 251), not 0 again. A swapped or repeated block therefore shows up in
    // the comparison.
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i % 251);
    ASSERT_TRUE(c.Send(big));
    EXPECT_TRUE(c.Recv(big.size()) == big) << "echoed in order";
    ASSERT_TRUE(OnlineIs(1));
    auto conn = Online().at(0);
    // Each direction carries 5 + 100000 = 100005 bytes, and 100005 / 1024 gives the 97.66 KB
    // expected below.
    EXPECT_TRUE(conn->Status().starts_with("状态:在线, 连接时长:")) << conn->Status();
    // The counters follow the write's completion, which may come after the peer read.
    EXPECT_TRUE(Eventually([&] { return conn->Status().ends_with(",sendbytes:97.66 KB , recvbytes:97.66 KB "); }))
        << conn->Status();
    c.Close();
    ASSERT_TRUE(OnlineIs(0));
    // The peer's close reaches the server as a read that fails with End of file, and that error
    // text becomes part of the reason.
    EXPECT_EQ(ReasonOf(conn->GetHandle()), conn->GetRemoteAddr() + " 处理接受请求时出现了异常: End of file");
    EXPECT_TRUE(conn->Status().starts_with("状态:离线(" + conn->GetRemoteAddr() + " 处理接受请求时出现了异常"));
    EXPECT_EQ(conn->Send("late").Error(), "连接已经关闭");
    EXPECT_EQ(conn->DirectlySendBuffer("late").second.Error(), "连接已经关闭");
  }
  std::string sends = server->GetSendStatus();
  // Compares the text before the slash with the text between the slash and the first space: "12/12
  // r:0" passes, "12/11 r:0" does not.
  EXPECT_TRUE(sends.ends_with(" r:0") && sends.substr(0, sends.find('/')) == sends.substr(sends.find('/') + 1, sends.find(' ') - sends.find('/') - 1)) << sends;
}

TEST_F(TcpServerTest, IdleConnectionsAreKickedEvenAtAOneSecondTimeout) {
  std::string addr = Start();
  // A timeout lowered by a reload takes its shorter check at once.
  EXPECT_TRUE(server->ConfigKickTimeOut(600));
  // The check interval is half the timeout in whole seconds, but at least 1: 600 gives 300, and 1
  // gives 1 where integer division would give 0.
  EXPECT_EQ(server->GetCheckTimeoutInterval(), 300);
  EXPECT_TRUE(server->ConfigKickTimeOut(1));
  // Setting the value already in force returns false.
  EXPECT_FALSE(server->ConfigKickTimeOut(1));
  EXPECT_EQ(server->GetCheckTimeoutInterval(), 1);
  EXPECT_EQ(server->GetActiveTimeOutInterval(), corekit::Second);
  TestSocket idle(addr);
  TestSocket talker(addr);
  ASSERT_TRUE(OnlineIs(2));
  // Half of one second is still a check a second, never none.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The talker sends every 200 ms, well inside the one-second timeout, so its activity keeps being
  // renewed while the idle socket ages. The loop ends when one connection is gone or after 30
  // seconds.
  while (server->GetOnlineCnt() > 1 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(talker.Send("x"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(idle.PeerClosed());
  ASSERT_EQ(server->GetOnlineCnt(), 1u);
  // Held to the end of the test body and released before TearDown, whose Stop makes OnDisEvent
  // take the same mutex.
  std::lock_guard lock(mu);
  ASSERT_EQ(offline.size(), 1u);
  EXPECT_TRUE(reasons.begin()->second.ends_with("秒，未进行数据交互,请求断开连接")) << reasons.begin()->second;
  EXPECT_TRUE(reasons.begin()->second.starts_with(offline[0]->GetRemoteAddr() + " 超时")) << reasons.begin()->second;
}

TEST_F(TcpServerTest, MaxOnlineDisconnectsTheOldest) {
  std::string addr = Start();
  EXPECT_TRUE(server->SetMaxOnline(2));
  EXPECT_FALSE(server->SetMaxOnline(2));
  TestSocket c1(addr);
  ASSERT_TRUE(OnlineIs(1));
  // Read while c1 is the sole connection, so this handle is certain to be the oldest one.
  uint32_t first = Online()[0]->GetHandle();
  TestSocket c2(addr);
  ASSERT_TRUE(OnlineIs(2));
  TestSocket c3(addr);
  EXPECT_TRUE(c1.PeerClosed());
  // The peer can see its socket close before OnDisEvent has stored the reason, so the reason is
  // polled for.
  ASSERT_TRUE(Eventually([&] { return ReasonOf(first) != "<online>"; }));
  EXPECT_EQ(ReasonOf(first), "新的连接进入, 请求断开先接入的连接");
  ASSERT_TRUE(OnlineIs(2));
  ASSERT_TRUE(c3.Send("still accepting"));
  EXPECT_EQ(c3.Recv(15), "still accepting");
}

TEST_F(TcpServerTest, RangeOnlineListByHandleUntilFalse) {
  std::string addr = Start();
  std::vector<std::unique_ptr<TestSocket>> clients;
  for (int i = 0; i < 4; i++) clients.push_back(std::make_unique<TestSocket>(addr));
  ASSERT_TRUE(OnlineIs(4));
  auto all = Online();
  for (size_t i = 1; i < all.size(); i++) EXPECT_LT(all[i - 1]->GetHandle(), all[i]->GetHandle());
  int calls = 0;
  // The callback returns true on calls 1 and 2 and false on call 3; the result is 2, so the visit
  // that stops the walk is not counted.
  EXPECT_EQ(server->RangeOnlineList([&](const TcpServerClientConnectionPtr&) { return ++calls < 3; }), 2);
  EXPECT_EQ(server->FindConnByHandle(all[1]->GetHandle()), all[1]);
  EXPECT_TRUE(server->RequestDisByHandle(all[1]->GetHandle(), "by handle"));
  EXPECT_FALSE(server->RequestDisByHandle(0, "none"));
  ASSERT_TRUE(OnlineIs(3));
  EXPECT_EQ(ReasonOf(all[1]->GetHandle()), "by handle");
  server->Stop();
  // Checked without polling: Stop has to return with the connections already offline and their
  // reasons already recorded.
  EXPECT_EQ(server->GetOnlineCnt(), 0u) << "Stop disconnects everyone";
  EXPECT_EQ(ReasonOf(all[0]->GetHandle()), "主动请求断线(DisconnectAll)");
}

TEST_F(TcpServerTest, Send2AllCountsAndDropsAFullQueue) {
  server->UseQueueSend = true;
  std::string addr = Start();
  TestSocket roomy(addr);
  ASSERT_TRUE(OnlineIs(1));
  // Set between the two connects: the new limit applies to tight, accepted afterwards, while roomy
  // keeps the larger queue it was given on accept.
  server->ConfigMaxSendingQueueSize(2048);
  TestSocket tight(addr);
  ASSERT_TRUE(OnlineIs(2));
  std::string payload(3000, 'p');
  // The 3000 bytes do not fit tight's 2048-byte queue, so that post fails and disconnects it; the
  // result counts just the connection that took the payload.
  EXPECT_EQ(server->Send2All(payload), 1);
  EXPECT_EQ(roomy.Recv(payload.size()), payload);
  EXPECT_TRUE(tight.PeerClosed());
  ASSERT_TRUE(OnlineIs(1));
  std::lock_guard lock(mu);
  EXPECT_NE(reasons.begin()->second.find("]投递发送异常:"), std::string::npos) << reasons.begin()->second;
}

TEST_F(TcpServerTest, FailingCallbackClosesOnlyItsConnection) {
  corekit::TempDir dumps;
  // The dump directory is a global setting, so the old value is kept and put back for the tests
  // that follow.
  std::string oldDump = utils::DumpDirectory();
  utils::SetDumpDirectory(dumps.path() + "/");
  server->OnRecvBufEvent = [](const TcpServerClientConnectionPtr& conn, std::string bytes) {
    if (bytes == "boom") throw std::runtime_error("handler failed");
    conn->Send(bytes);
  };
  std::string addr = Start();
  TestSocket bad(addr);
  TestSocket good(addr);
  // Swallows what is printed while the exception is handled. PeerClosed is awaited before the
  // capture ends and the directory is restored, and it is an EXPECT so that both still happen when
  // it fails.
  testing::internal::CaptureStdout();
  bad.Send("boom");
  EXPECT_TRUE(bad.PeerClosed());
  testing::internal::GetCapturedStdout();
  utils::SetDumpDirectory(oldDump);
  good.Send("fine");
  EXPECT_EQ(good.Recv(4), "fine");
  EXPECT_TRUE(OnlineIs(1));
}

TEST_F(TcpServerTest, StopOfAServerThatNeverListened) {
  server->SetAddress("127.0.0.1:notaport");
  server->Start();
  // The first error shows that listening failed, so Stop meets a server that is between two
  // attempts and has no listener to close.
  ASSERT_TRUE(Eventually([&] { return errors.load() > 0; }));
  auto start = std::chrono::steady_clock::now();
  server->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(server->GetActive());
}

TEST_F(TcpServerTest, SetAddressRestartsAStartedServer) {
  std::string first = Start();
  EXPECT_FALSE(server->SetAddress("127.0.0.1:0"));
  TestSocket probe(first);
  ASSERT_TRUE(OnlineIs(1));
  EXPECT_TRUE(server->SetAddress("127.0.0.1:00"));
  EXPECT_TRUE(probe.PeerClosed());
  ASSERT_TRUE(Eventually([&] { return !server->GetListenAddr().empty(); }));
  TestSocket again(server->GetListenAddr());
  ASSERT_TRUE(again.Send("ok"));
  EXPECT_EQ(again.Recv(2), "ok");
}

// An address that cannot be bound is tried again after a pause that
// doubles up to its bound; once listening, no pause is pending.
TEST_F(TcpServerTest, ListenRetriesBackOffUpToTheirBound) {
  // Holds a port of its own, so that binding the same address from the fixture's server fails
  // until busy is stopped.
  auto busy = NewTcpServerEx("busy");
  busy->SetAddress("127.0.0.1:0");
  busy->Start();
  ASSERT_TRUE(Eventually([&] { return !busy->GetListenAddr().empty(); }));
  EXPECT_EQ(server->ListenRetryMin.load(), corekit::Second);
  EXPECT_EQ(server->ListenRetryMax.load(), 30 * corekit::Second);
  constexpr corekit::Duration kMs = corekit::Millisecond;
  server->ListenRetryMin = kMs;
  server->ListenRetryMax = 8 * kMs;
  std::vector<corekit::Duration> pauses;
  // GetListenRetry is read inside OnErr, so the next pause has to be set before the callback runs.
  server->OnErr = [&](TcpServer& s, const corekit::Error&) {
    std::lock_guard lock(mu);
    pauses.push_back(s.GetListenRetry());
  };
  server->SetAddress(busy->GetListenAddr());
  server->Start();
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mu);
    return pauses.size() >= 6;
  }));
  {
    std::lock_guard lock(mu);
    // 1, 2, 4 and 8 ms double; the next would be 16 and is held at the bound of 8, which the last
    // two entries confirm.
    EXPECT_EQ(std::vector<corekit::Duration>(pauses.begin(), pauses.begin() + 6),
              (std::vector<corekit::Duration>{kMs, 2 * kMs, 4 * kMs, 8 * kMs, 8 * kMs, 8 * kMs}));
  }
  // Frees the port, so the next attempt succeeds and the pending pause drops to 0.
  busy->Stop();
  ASSERT_TRUE(Eventually([&] { return !server->GetListenAddr().empty(); }));
  EXPECT_EQ(server->GetListenRetry(), 0);
  server->Stop();
  // The callback refers to the local pauses, which is gone once the body returns; it is removed
  // after Stop, when the server no longer calls it.
  server->OnErr = nullptr;
}

// A listening socket that keeps failing (as when out of descriptors) is
// listened on again after a pause that doubles, not in a tight loop. The
// pauses are bounds from below, which a loaded machine only lengthens.
TEST_F(TcpServerTest, AcceptFailuresBackOff) {
  std::vector<std::chrono::steady_clock::time_point> failedAt;
  size_t listens = 0;
  server->OnErr = [&](TcpServer&, const corekit::Error&) {
    std::lock_guard lock(mu);
    failedAt.push_back(std::chrono::steady_clock::now());
  };
  server->OnListenSucc = [&](TcpServer&) {
    std::lock_guard lock(mu);
    listens++;
  };
  Start();
  // Each listen takes a new port: none is left free for another to take.
  // No break follows the fifth failure, so the listen after it lasts.
  ASSERT_TRUE(Eventually([&] {
    {
      std::lock_guard lock(mu);
      if (failedAt.size() >= 5) return true;
    }
    const std::string addr = server->GetListenAddr();
    if (!addr.empty()) BreakListener(PortOf(addr));
    return false;
  }));
  // Five failures mean five broken listens, and the sixth is the one that lasts, hence one more
  // listen than failures.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mu);
    return listens == failedAt.size() + 1;
  }));
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(failedAt.size(), 5u);
    for (size_t i = 1; i < failedAt.size(); i++) {
      // The least gaps are 10, 20, 40 and 80 ms for i = 1 to 4.
      EXPECT_GE(failedAt[i] - failedAt[i - 1], std::chrono::milliseconds(10 << (i - 1))) << i;
    }
  }
  TestSocket after(server->GetListenAddr());
  ASSERT_TRUE(after.Send("back"));
  EXPECT_EQ(after.Recv(4), "back");
}

TEST_F(TcpServerTest, ThousandClientsEchoAtOnce) {
  // Both ends of the 1000 connections live in this process, so the test needs at least 2000
  // descriptors.
  RaiseFdLimit();
  std::string addr = Start();
  constexpr int kClients = 1000;
  std::atomic<int> echoed{0};
  std::vector<TcpCltPtr> clients;
  for (int i = 0; i < kClients; i++) {
    auto c = NewTcpClt();
    std::string msg = "client-" + std::to_string(i);
    // An echo may arrive in pieces, so each client gathers its own; the callback shares ownership
    // of the string beyond this turn of the loop.
    auto got = std::make_shared<std::string>();
    c->AfterConnected = [msg](TcpClt& clt) { clt.Write(msg); };
    c->AfterRecvBuf = [msg, got, &echoed](TcpClt&, std::string bytes) {
      *got += bytes;
      // The gathered text equals msg just once, when its last byte arrives, so a client is not
      // counted twice for a split echo.
      if (*got == msg) echoed++;
    };
    c->SetAddress(addr);
    clients.push_back(c);
  }
  for (auto& c : clients) c->Start();
  EXPECT_TRUE(Eventually([&] { return echoed.load() == kClients; }, std::chrono::seconds(20))) << echoed.load();
  EXPECT_EQ(server->GetOnlineCnt(), static_cast<uint32_t>(kClients));
  for (auto& c : clients) c->Stop();
  EXPECT_TRUE(OnlineIs(0));
}


// Three peers per I/O thread that never read while the server echoes a
// lot to them: had a send waited for its peer, every I/O thread would.
TEST_F(TcpServerTest, PeersThatDoNotReadStallNoOtherConnection) {
  RaiseFdLimit();
  // 64 MiB is far above the 256 KiB echoed to each slow peer, so none of them is closed for its
  // backlog during the test.
  server->SendBacklogBound = 64 << 20;
  server->WriteDeadline = 10 * corekit::Minute;  // they stay behind for the whole test
  std::string addr = Start();
  const int slowCount = 3 * netio::ThreadCount();
  std::vector<std::unique_ptr<TestSocket>> slow;
  for (int i = 0; i < slowCount; i++) {
    slow.push_back(std::make_unique<TestSocket>(addr, 4096));
    ASSERT_TRUE(slow.back()->ok());
  }
  ASSERT_TRUE(OnlineIs(static_cast<uint32_t>(slowCount)));
  const std::string lot(256 << 10, 's');
  for (int i = 0; i < slowCount; i++) {
    ASSERT_TRUE(ShrinkSendBufferOf(*slow[i]));
    ASSERT_TRUE(slow[i]->Send(lot)) << "the server keeps reading peer " << i;
  }
  // Taken before fast connects, so it holds the slow peers alone.
  auto behind = Online();
  // Without this wait the ping could be answered before the slow peers are really behind, and the
  // test would prove nothing.
  ASSERT_TRUE(Eventually(
      [&] { return std::all_of(behind.begin(), behind.end(), [](const auto& c) { return c->GetDirectBacklog() > 0; }); },
      std::chrono::seconds(30)))
      << "every slow peer's socket is full";
  TestSocket fast(addr);
  ASSERT_TRUE(fast.Send("ping"));
  EXPECT_EQ(fast.Recv(4, std::chrono::seconds(30)), "ping");
  // Stops with bytes still waiting for peers that do not read; the shutdown must not wait for them
  // to drain.
  server->Stop();
  EXPECT_EQ(server->GetOnlineCnt(), 0u);
  EXPECT_EQ(ReasonOf(behind[0]->GetHandle()), "主动请求断线(DisconnectAll)");
}

// The megabytes queued for a peer that never read are handed back to the
// system once it is gone.
TEST_F(TcpServerTest, AGonePeersQueueIsTrimmedAway) {
  // Shared with the trimmer, which may run on another thread and still hold the counter when the
  // test has returned.
  auto trims = std::make_shared<std::atomic<int>>(0);
  auto before = httpserver::SetHeapTrimmer([trims] { trims->fetch_add(1); });
  server->SendBacklogBound = 64 << 20;
  server->WriteDeadline = 10 * corekit::Minute;
  std::string addr = Start();
  TestSocket slow(addr, 4096);
  ASSERT_TRUE(slow.ok());
  ASSERT_TRUE(OnlineIs(1));
  ASSERT_TRUE(ShrinkSendBufferOf(slow));
  // This pointer, like the one stored in offline, keeps the connection object alive through the
  // trim check, so the queued memory has to be given up on going offline and not in the
  // destructor.
  auto conn = Online().at(0);
  // At most 64 sends of 256 KiB, 16 MiB in all, and the loop ends early at a 4 MiB backlog. The
  // wait below asks for 2 MiB, since part of the echo sits in socket buffers or is not read yet.
  const std::string lot(256 << 10, 's');
  // Echoed back into a socket nobody reads: the server's queue grows.
  for (int i = 0; i < 64 && conn->GetDirectBacklog() < (4 << 20); i++) ASSERT_TRUE(slow.Send(lot));
  ASSERT_TRUE(Eventually([&] { return conn->GetDirectBacklog() >= (2 << 20); }, std::chrono::seconds(30)));
  server->Stop();
  EXPECT_TRUE(Eventually([&] { return trims->load() > 0; }, std::chrono::seconds(30)));
  httpserver::SetHeapTrimmer(before);
}

// The same through the connection's send queue (the TCP server plugin's
// path): megabytes queued that the peer never takes.
TEST_F(TcpServerTest, AGonePeersSendQueueIsTrimmedAway) {
  auto trims = std::make_shared<std::atomic<int>>(0);
  auto before = httpserver::SetHeapTrimmer([trims] { trims->fetch_add(1); });
  // The posts below add up to 1024 * 8 KiB = 8 MiB, under this 10 MiB limit, so none is refused
  // even if the peer takes nothing.
  server->ConfigMaxSendingQueueSize(10 << 20);
  std::string addr = Start();
  TestSocket slow(addr, 4096);
  ASSERT_TRUE(slow.ok());
  ASSERT_TRUE(OnlineIs(1));
  auto conn = Online().at(0);
  // Far more than the sockets' buffers hold: the rest waits in the queue.
  const std::string piece(8 << 10, 'q');  // within one write's limit
  for (int i = 0; i < 1024; i++) {
    corekit::Error err = conn->PostSendBuffer(piece);
    ASSERT_FALSE(err) << i << ": " << err.Error();
  }
  server->Stop();
  EXPECT_TRUE(Eventually([&] { return trims->load() > 0; }, std::chrono::seconds(30)));
  httpserver::SetHeapTrimmer(before);
}

// A callback of one connection that takes long (here: until the test lets
// it go) holds back neither the accepting nor any other connection.
TEST_F(TcpServerTest, ACallbackThatTakesLongHoldsOnlyItsConnection) {
  struct Case {
    const char* name;
    bool inConnEvent;  // else in the first OnRecvBufEvent
  };
  for (const Case& c : {Case{"OnConnEvent", true}, Case{"first OnRecvBufEvent", false}}) {
    SCOPED_TRACE(c.name);
    server->Stop();
    // Shared with the callbacks, which may outlast this turn of the loop.
    auto gate = std::make_shared<utils::Gate>();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto left = std::make_shared<std::atomic<bool>>(false);
    auto first = std::make_shared<std::atomic<bool>>(true);
    auto hold = [gate, entered, left] {
      entered->store(true);
      gate->Pass();
      left->store(true);
    };
    // exchange lets just the first connection hold; b's OnConnEvent finds false and passes, or it
    // would block at the gate too.
    server->OnConnEvent = [c, first, hold](const TcpServerClientConnectionPtr&) {
      if (c.inConnEvent && first->exchange(false)) hold();
    };
    server->OnRecvBufEvent = [c, hold](const TcpServerClientConnectionPtr& conn, std::string bytes) {
      if (!c.inConnEvent && bytes == "hold") hold();
      conn->Send(bytes);
    };
    std::string addr = Start();
    TestSocket a(addr);
    if (!c.inConnEvent) {
      ASSERT_TRUE(a.Send("hold"));
    }
    // Connects b only once a's callback is known to be held, which also makes a the first
    // connection.
    ASSERT_TRUE(Eventually([&] { return entered->load(); }, std::chrono::seconds(30)));
    TestSocket b(addr);
    ASSERT_TRUE(b.Send("ping"));
    EXPECT_EQ(b.Recv(4, std::chrono::seconds(30)), "ping");
    EXPECT_FALSE(left->load()) << "answered while the other callback was still held";
    gate->Open();
    ASSERT_TRUE(a.Send("after"));
    // In the first case a sent nothing before the gate opened. In the second the held callback
    // still echoes "hold" when released, ahead of "after", so 9 bytes come back.
    std::string wantA = c.inConnEvent ? "after" : "holdafter";
    EXPECT_EQ(a.Recv(wantA.size(), std::chrono::seconds(30)), wantA);
  }
}

// A peer that does not read: sends pile up until the connection is closed
// as a slow consumer.
TEST_F(TcpServerTest, ASlowConsumerIsClosedWithItsReason) {
  enum class Until { kOverBound, kAnyWaiting, kRefused, kQueuedWaiting };
  struct Case {
    const char* name;
    int64_t bound;
    corekit::Duration deadline;
    Until until;
  };
  // Each case leaves one limit within reach. The 64 MiB bounds exceed what the loop can send (1000
  // * 8 KiB, under 8 MiB), so the deadline must act; the ten-minute deadline leaves four times 64
  // KiB, or 256 KiB, to act.
  const Case cases[] = {
      {"over the bound past the deadline", 64 << 10, 300 * corekit::Millisecond, Until::kOverBound},
      {"no progress within the deadline", 64 << 20, 300 * corekit::Millisecond, Until::kAnyWaiting},
      {"past four times the bound at once", 64 << 10, 10 * corekit::Minute, Until::kRefused},
      {"queued bytes without progress", 64 << 20, 300 * corekit::Millisecond, Until::kQueuedWaiting},
  };
  const std::string chunk(8 << 10, 'c');
  utils::testing::ScopedCaptureLogger capture;
  // A minute on from any cut an earlier test logged: the first here is due.
  corekit::ScopedTestClock clock;
  clock.Advance(corekit::Minute);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter is not reset between cases, so each one compares against its value from before.
    const int64_t cutBefore = SlowConsumerCuts().Count();
    server->Stop();
    server->SendBacklogBound = c.bound;
    server->WriteDeadline = c.deadline;
    // Large enough that the 512 KiB posted in the queued case cannot end the connection through a
    // full queue instead.
    server->ConfigMaxSendingQueueSize(10 << 20);
    std::string addr = Start();
    TestSocket peer(addr, 4096);
    ASSERT_TRUE(OnlineIs(1));
    ASSERT_TRUE(ShrinkSendBufferOf(peer));
    auto conn = Online().at(0);
    // Sends until the case's state is reached, or the connection is gone
    // already (a slow run may pass the deadline while sending); the last error.
    corekit::Error err;
    for (int i = 0; i < 1000 && !err; i++) {
      if (c.until == Until::kQueuedWaiting) {
        // 512 KiB: far more than the socket's buffers take.
        if (i == 64) break;
        err = conn->PostSendBuffer(chunk);
        continue;
      }
      err = conn->DirectlySendBuffer(chunk).second;
      int64_t backlog = conn->GetDirectBacklog();
      // kRefused has no early exit here: it goes on until a send returns an error, which ends the
      // loop.
      if ((c.until == Until::kOverBound && backlog > c.bound) || (c.until == Until::kAnyWaiting && backlog > 0)) break;
    }
    // The send that crosses the limit returns the closing reason itself, as compared further down.
    // In the other cases the deadline closes the connection, so a send that comes too late sees
    // the plain closed error.
    if (c.until == Until::kRefused) {
      EXPECT_TRUE(err) << "refused at four times the bound";
    } else if (err) {
      EXPECT_EQ(err.Error(), "连接已经关闭");
    }
    ASSERT_TRUE(Eventually([&] { return ReasonOf(conn->GetHandle()) != "<online>"; }, std::chrono::seconds(30)));
    std::string reason = ReasonOf(conn->GetHandle());
    EXPECT_TRUE(reason.starts_with("[" + conn->GetRemoteAddr() + "]接收过慢, 发送积压")) << reason;
    EXPECT_TRUE(reason.ends_with("字节, 请求断开连接")) << reason;
    if (c.until == Until::kRefused) {
      EXPECT_EQ(err.Error(), reason);
    }
    EXPECT_EQ(conn->DirectlySendBuffer("late").second.Error(), "连接已经关闭");
    EXPECT_EQ(SlowConsumerCuts().Count(), cutBefore + 1) << "each cut counted once";
  }
  // One line for the four cuts: the first, logged at once.
  int lines = 0;
  // Adds 1 for each captured line that contains the text, as the comparison yields a bool.
  for (const auto& l : capture.logger->Lines()) lines += l.find("]接收过慢, 发送积压") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// Sends from several threads to a peer that reads only once bytes wait:
// each send stays whole and each thread's sends stay in order.
TEST_F(TcpServerTest, DirectSendsKeepTheirOrderBehindWaitingBytes) {
  // The test sends 595560 bytes in all, so this bound is never reached even if the reader takes
  // nothing.
  server->SendBacklogBound = 256 << 20;
  std::string addr = Start();
  TestSocket reader(addr, 4096);
  ASSERT_TRUE(OnlineIs(1));
  ASSERT_TRUE(ShrinkSendBufferOf(reader));
  auto conn = Online().at(0);
  constexpr int kThreads = 4, kLines = 20000;
  auto line = [](int t, int i) { return std::to_string(t) + ":" + std::to_string(i) + "\n"; };
  size_t total = 0;
  for (int t = 0; t < kThreads; t++) {
    for (int i = 0; i < kLines; i++) total += line(t, i).size();
  }
  std::atomic<int> failed{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value because the loop changes it while earlier threads still run.
    senders.emplace_back([&, t] {
      for (int i = 0; i < kLines; i++) {
        if (conn->DirectlySendBuffer(line(t, i)).second) failed++;
      }
    });
  }
  // The result is kept and checked after the joins: an ASSERT leaving the test here would destroy
  // running threads, which ends the process.
  bool waited = Eventually([&] { return conn->GetDirectBacklog() > 0; }, std::chrono::seconds(30));
  std::string got = reader.Recv(total, std::chrono::seconds(60));
  for (auto& th : senders) th.join();
  EXPECT_TRUE(waited) << "some sends had to wait";
  EXPECT_EQ(failed.load(), 0);
  ASSERT_EQ(got.size(), total);
  // next[t] is the line number expected next from thread t. Threads may interleave freely, but
  // each one's numbers must rise by one.
  std::vector<int> next(kThreads, 0);
  size_t pos = 0;
  while (pos < got.size()) {
    size_t end = got.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::string l = got.substr(pos, end - pos);
    pos = end + 1;
    size_t colon = l.find(':');
    ASSERT_NE(colon, std::string::npos) << l;
    int t = std::stoi(l.substr(0, colon));
    ASSERT_TRUE(t >= 0 && t < kThreads) << l;
    // Rebuilding the expected line catches both faults: a send cut into by another gives a
    // malformed line, and a reordered one gives the wrong number.
    ASSERT_EQ(l + "\n", line(t, next[t])) << "thread " << t << " out of order";
    next[t]++;
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

}  // namespace
}  // namespace hnet
