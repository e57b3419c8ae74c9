/*
 * Runs the client against an in-process echo server on loopback, and against bare listeners that
 * hang, drop or never read, to pin down how it connects, reads, redials and reports why a
 * connection ended. Callbacks run in the client's loop and store what they see; the test thread
 * polls with Eventually until the expected state shows, then compares. What both threads touch
 * while the loop runs sits behind a mutex or an atomic, while plain vectors are read only after
 * Stop has ended the loop.
 */
#include "hux/goutils/hnet/tcp_clt.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corekit/clock.h"
#include "hux/goutils/hnet/net_testing.h"
#include "hux/goutils/hnet/tcp_server.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace hnet {
namespace {

using utils::Eventually;

// An echo server for the client, with the server side of each connection.
class TcpCltTest : public testing::Test {
 protected:
  // Port 0 lets the system pick a free port. Start returns before the server listens, so the
  // address is polled for until it is no longer empty, then kept for the tests to hand to the
  // client.
  void SetUp() override {
    server = NewTcpServerEx("clt");
    server->OnRecvBufEvent = [](const TcpServerClientConnectionPtr& conn, std::string bytes) { conn->Send(bytes); };
    server->SetAddress("127.0.0.1:0");
    server->Start();
    ASSERT_TRUE(Eventually([&] { return !server->GetListenAddr().empty(); }));
    addr = server->GetListenAddr();
    clt = NewTcpClt();
    clt->AfterRecvBuf = [this](TcpClt&, std::string bytes) {
      std::lock_guard lock(mu);
      received += bytes;
    };
    // Needs no lock: the vector grows in the client's loop and a test reads it only after Stop,
    // which waits for that loop.
    clt->AfterDisconnected = [this](TcpClt& c) { disconnects.push_back(c.GetDisReason()); };
    clt->ConnectedFail = [this](TcpClt&, const corekit::Error& err) {
      std::lock_guard lock(mu);
      failures.push_back(err.Error());
    };
  }
  // The client goes first, so its callbacks, which write to the fixture's members, are over before
  // the server and the fixture go. Tests that have stopped it already stop it a second time here.
  void TearDown() override {
    clt->Stop();
    server->Stop();
  }
  std::string Received() {
    std::lock_guard lock(mu);
    return received;
  }

  TcpServerPtr server;
  std::string addr;
  TcpCltPtr clt;
  std::mutex mu;
  std::string received;               // guarded by mu
  std::vector<std::string> failures;  // guarded by mu
  std::vector<std::string> disconnects;  // client loop only
};

TEST_F(TcpCltTest, EmptyAddressWaitsUntilOneIsSet) {
  clt->Start();
  EXPECT_TRUE(clt->Active());
  // Time enough for a loop without an address to show that it neither connects nor ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(clt->Connected());
  auto [n, err] = clt->Write("x");
  EXPECT_EQ(n, -1);
  EXPECT_EQ(err.Error(), "connection is not connected");
  EXPECT_TRUE(clt->SetAddress(addr));
  // Setting the same address again reports no change, which is what false stands for.
  EXPECT_FALSE(clt->SetAddress(addr));
  ASSERT_TRUE(Eventually([&] { return clt->Connected(); }));
  EXPECT_EQ(clt->Write("echo").first, 4);
  EXPECT_TRUE(Eventually([&] { return Received() == "echo"; }));
  clt->Stop();
  EXPECT_FALSE(clt->Active());
  EXPECT_FALSE(clt->Connected());
}

TEST_F(TcpCltTest, RequestedReasonOutlivesTheReadError) {
  clt->SetAddress(addr);
  std::atomic<int> connects{0};
  clt->AfterConnected = [&](TcpClt&) { connects++; };
  clt->Start();
  // The request only acts on an existing connection, so the first connect has to be seen before it
  // is made.
  ASSERT_TRUE(Eventually([&] { return connects.load() == 1; }));
  clt->RequestDisconnect("配置改变");
  ASSERT_TRUE(Eventually([&] { return connects.load() == 2; })) << "reconnects";
  EXPECT_EQ(clt->GetDisReason(), "配置改变");
  clt->Stop();
  // One entry per lost connection: the requested reason for the first and Stop's own for the
  // second. A read error taking the place of the first would show here.
  ASSERT_EQ(disconnects.size(), 2u);
  EXPECT_EQ(disconnects[0], "配置改变");
  EXPECT_EQ(disconnects[1], "STOP");
}

TEST_F(TcpCltTest, CheckRecvTimeOut) {
  // Moves the time that the client's timestamps are taken from, so 75 seconds pass without
  // sleeping.
  corekit::ScopedTestClock clock;
  clt->SetAddress(addr);
  clt->Start();
  ASSERT_TRUE(Eventually([&] { return clt->Connected(); }));
  clock.Advance(10 * corekit::Second);
  EXPECT_FALSE(clt->CheckRecvTimeOut(30 * corekit::Second)) << "connected 10 s ago";
  clock.Advance(30 * corekit::Second);
  EXPECT_TRUE(clt->CheckRecvTimeOut(30 * corekit::Second)) << "connected 40 s ago, nothing read";
  // The echo comes back at 40 s on the test clock and becomes the last read. Advancing by 35 s
  // then puts it 35 s back, past the 30 s limit.
  clt->Write("r");
  ASSERT_TRUE(Eventually([&] { return Received() == "r"; }));
  EXPECT_FALSE(clt->CheckRecvTimeOut(30 * corekit::Second)) << "just read";
  clock.Advance(35 * corekit::Second);
  EXPECT_TRUE(clt->CheckRecvTimeOut(30 * corekit::Second)) << "last read 35 s ago";
}

TEST_F(TcpCltTest, SkippedAttemptsAndOwnBuffers) {
  std::atomic<int> asked{0};
  // The first call makes asked 1 and returns false, the second makes it 2 and lets the attempt go
  // ahead.
  clt->BeforeConnect = [&](TcpClt&) { return ++asked >= 2; };
  clt->OnMakeRecvBufFunc = [] { return std::string(2, '\0'); };
  clt->RecvMonitor = utils::NewMonitorSpeedSizeRec();
  clt->SendMonitor = utils::NewMonitorSpeedSizeRec();
  std::vector<std::string> blocks;
  // Replaces the fixture's callback, so Received() stays empty in this test and the wait below
  // goes by the monitor's byte count instead.
  clt->AfterRecvBuf = [&](TcpClt&, std::string bytes) { blocks.push_back(bytes); };
  clt->SetAddress(addr);
  clt->Start();
  ASSERT_TRUE(Eventually([&] { return clt->Connected(); }));
  EXPECT_EQ(asked.load(), 2) << "the first attempt was skipped";
  clt->Write("abcde");
  ASSERT_TRUE(Eventually([&] { return clt->RecvMonitor->CurrSize.load() == 5; }));
  clt->Stop();
  // With 2-byte buffers the five echoed bytes come as 2, 2 and 1.
  EXPECT_EQ(blocks.size(), 3u) << "reads of at most 2 bytes";
  EXPECT_EQ(clt->SendMonitor->CurrSize.load(), 5);
}

// A listener whose backlog is full lets the handshake hang: the attempt
// ends at ConnectTimeout instead of waiting on the system.
TEST_F(TcpCltTest, ConnectAttemptsHaveATimeLimit) {
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  // Nothing here ever accepts, so the few connections the queue holds stay in it and the client's
  // handshake gets no answer.
  ASSERT_EQ(::listen(lfd, 0), 0);
  socklen_t len = sizeof sa;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
  std::string full = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  std::vector<int> fillers;  // connecting without waiting, until the queue is full
  for (int i = 0; i < 4; i++) {
    // Non-blocking, since a blocking connect would hang this thread as soon as the queue is full.
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  clt->ConnectTimeout.store(200 * corekit::Millisecond);
  clt->SetAddress(full);
  clt->Start();
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mu);
    return !failures.empty();
  }));
  clt->Stop();
  for (int fd : fillers) ::close(fd);
  ::close(lfd);
  std::lock_guard lock(mu);
  // Only the first failure is compared: the loop goes on dialling until Stop and may have added
  // more.
  EXPECT_EQ(failures[0], "dial tcp " + full + ": i/o timeout");
}

// A peer that accepts and closes at once: the client dials again after
// growing pauses (at least 0.5 s, then 1 s), not in a loop, and says why
// once, not per dial.
TEST_F(TcpCltTest, APeerThatAcceptsAndDropsIsRedialledAfterGrowingPauses) {
  utils::testing::ScopedCaptureLogger capture;
  TestListener dropper;
  ASSERT_FALSE(dropper.Addr().empty());
  clt->SetAddress(dropper.Addr());
  clt->Start();
  std::vector<std::chrono::steady_clock::time_point> dials;
  for (int i = 0; i < 3; i++) {
    // The peer lives for one pass of the loop, so each accepted connection is dropped before the
    // next dial is awaited.
    auto peer = dropper.Accept();
    ASSERT_TRUE(peer->ok()) << "dial " << i;
    dials.push_back(std::chrono::steady_clock::now());
  }
  // The third dial follows two pauses, of at least 0.5 s and 1 s, hence 1.5 s after the first.
  EXPECT_GE(dials[2] - dials[0], std::chrono::milliseconds(1500));
  clt->Stop();
  int lines = 0;
  for (const auto& l : capture.logger->Lines()) lines += l.find("connection to " + dropper.Addr() + " ended") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// A peer that never reads: writes return at once and pile up until four
// times the bound, which disconnects as a slow consumer; the client then
// connects again.
TEST_F(TcpCltTest, WritesToAPeerThatDoesNotReadNeverWait) {
  TestListener stalled(4096);
  ASSERT_FALSE(stalled.Addr().empty());
  // Four times 64 KiB is 256 KiB, or 32 chunks of 8 KiB on top of what the system's buffers take.
  // The loop's 1000 chunks go far beyond that, so the refusal comes before they run out.
  clt->SendBacklogBound = 64 << 10;
  clt->WriteDeadline = 10 * corekit::Minute;  // only the refusal closes it here
  std::atomic<int> connects{0};
  clt->AfterConnected = [&](TcpClt&) { connects++; };
  clt->SetAddress(stalled.Addr());
  clt->Start();
  auto peer = stalled.Accept();
  ASSERT_TRUE(peer->ok());
  ASSERT_TRUE(Eventually([&] { return clt->Connected(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(ShrinkSendBufferOf(*peer));
  const std::string chunk(8 << 10, 'w');
  corekit::Error err;
  for (int i = 0; i < 1000 && !err; i++) {
    auto [n, e] = clt->Write(chunk);
    if (!e) {
      EXPECT_EQ(n, static_cast<int64_t>(chunk.size()));
    }
    err = e;
  }
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Error().starts_with("[" + stalled.Addr() + "]接收过慢, 发送积压")) << err.Error();
  ASSERT_TRUE(Eventually([&] { return connects.load() == 2; }, std::chrono::seconds(30))) << "connects again";
  EXPECT_EQ(clt->GetDisReason(), err.Error());
  auto again = stalled.Accept();
  EXPECT_TRUE(again->ok());
  // The new connection starts with nothing pending: these five bytes are the first the peer reads,
  // with no remains of the old backlog ahead of them.
  EXPECT_EQ(clt->Write("fresh").first, 5);
  EXPECT_EQ(again->Recv(5), "fresh");
}

}  // namespace
}  // namespace hnet
