#include "vekbase/core/vnet/tcp_cli_conn.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "corekit/io_errors.h"
#include "vekbase/core/vnet/vnet_testing.h"

namespace vnet {
namespace {

TEST(TcpCliConnTest, WithoutConnectionFailsWithClosedPipe) {
  auto c = NewTcpCliConn();
  std::array<char, 8> buf{};
  EXPECT_EQ(c->Write("x"), std::make_pair(int64_t{-1}, corekit::ErrClosedPipe));
  EXPECT_EQ(c->Read(buf), std::make_pair(int64_t{-1}, corekit::ErrClosedPipe));
  EXPECT_EQ(c->Close(), corekit::ErrClosedPipe);
}

TEST(TcpCliConnTest, ReadWithinGivesUpAndKeepsTheConnection) {
  LoopListener l;
  auto c = NewTcpCliConn();
  c->ConfigRemoteAddr(l.Addr());
  ASSERT_EQ(c->CheckConnect(), 1);
  int peer = l.Accept();
  std::array<char, 8> buf{};
  EXPECT_EQ(c->ReadWithin(buf, 20 * corekit::Millisecond), std::make_pair(int64_t{0}, ErrReadTimeout()));
  ::send(peer, "late", 4, MSG_NOSIGNAL);
  EXPECT_EQ(c->ReadWithin(buf, 30 * corekit::Second).first, 4);
  ::close(peer);
  EXPECT_EQ(c->ReadWithin(buf, 30 * corekit::Second), std::make_pair(int64_t{0}, ErrEOF()));
  c->Close();
}

TEST(TcpCliConnTest, DialsReadsWritesAndReportsEnd) {
  LoopListener l;
  auto c = NewTcpCliConn();
  EXPECT_TRUE(c->ConfigRemoteAddr(l.Addr()));
  EXPECT_FALSE(c->ConfigRemoteAddr(l.Addr()));
  EXPECT_EQ(c->GetRemoteAddr(), l.Addr());
  int connected = 0;
  c->OnConneceted = [&](TcpCliConn& self) {
    EXPECT_EQ(&self, c.get());
    connected++;
  };
  EXPECT_EQ(c->CheckConnect(), 1);
  EXPECT_EQ(c->CheckConnect(), 0);
  EXPECT_EQ(connected, 1);
  int peer = l.Accept();
  EXPECT_EQ(c->Write("ping").first, 4);
  EXPECT_EQ(recvN(peer, 4), "ping");
  ::send(peer, "pong", 4, MSG_NOSIGNAL);
  std::array<char, 16> buf{};
  auto [n, err] = c->Read(buf);
  EXPECT_FALSE(err);
  EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(n)), "pong");
  ::close(peer);
  auto [n2, err2] = c->Read(buf);
  EXPECT_EQ(n2, 0);
  EXPECT_EQ(err2.Error(), "EOF");
  EXPECT_FALSE(c->Close());
  EXPECT_EQ(c->CheckConnect(), 1);  // dials again after Close
  ::close(l.Accept());
}

TEST(TcpCliConnTest, CloseWakesReadOnOtherThread) {
  LoopListener l;
  auto c = NewTcpCliConn();
  c->ConfigRemoteAddr(l.Addr());
  ASSERT_FALSE(c->Open());
  int peer = l.Accept();
  std::atomic<bool> ended{false};
  // Whether Close comes before or during the read, the read fails.
  std::thread reader([&] {
    std::array<char, 16> buf{};
    auto [n, err] = c->Read(buf);
    EXPECT_TRUE(err);
    ended = true;
  });
  EXPECT_FALSE(c->Close());
  reader.join();
  EXPECT_TRUE(ended);
  ::close(peer);
}

TEST(TcpCliConnTest, DialFailureReportedAndReturned) {
  LoopListener refusing(false);
  auto c = NewTcpCliConn();
  c->ConfigRemoteAddr(refusing.Addr());
  corekit::Error seen;
  c->OnConnectFail = [&](TcpCliConn&, const corekit::Error& err) { seen = err; };
  corekit::Error err = c->Open();
  ASSERT_TRUE(err);
  EXPECT_EQ(seen, err);
  EXPECT_NE(err.Error().find("connection refused"), std::string::npos) << err.Error();
  EXPECT_EQ(c->CheckConnect(), -1);
  EXPECT_EQ(c->Write("x").first, -1);
}

TEST(TcpCliConnTest, DialsThroughSocks5Proxy) {
  struct Case {
    const char* target;
    uint8_t method;
    uint8_t reply;
    std::string request;  // the CONNECT request the proxy saw
    const char* err;      // empty: connected
  };
  const Case cases[] = {
      {"10.1.2.3:2101", 0, 0, std::string("\x05\x01\x00\x01\x0a\x01\x02\x03\x08\x35", 10), ""},
      {"caster.example:80", 0, 0, std::string("\x05\x01\x00\x03\x0e", 5) + "caster.example" + std::string("\x00\x50", 2),
       ""},
      {"[::1]:1", 0, 0, std::string("\x05\x01\x00\x04", 4) + std::string(15, '\0') + std::string("\x01\x00\x01", 3), ""},
      {"10.1.2.3:2101", 0, 5, std::string("\x05\x01\x00\x01\x0a\x01\x02\x03\x08\x35", 10), "unknown error 5"},
      {"10.1.2.3:2101", 0xff, 0, "", "no acceptable authentication methods"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.target + std::string(" ") + tc.err);
    TestSocks5 proxy(tc.reply, tc.method);
    auto c = NewTcpCliConn();
    c->ConfigRemoteAddr(tc.target);
    EXPECT_TRUE(c->ConfigProxyDialAddr(proxy.Addr()));
    int connected = 0;
    int failed = 0;
    c->OnConneceted = [&](TcpCliConn&) { connected++; };
    c->OnConnectFail = [&](TcpCliConn&, const corekit::Error&) { failed++; };
    corekit::Error err = c->Open();
    if (*tc.err == '\0') {
      ASSERT_FALSE(err) << err.Error();
      EXPECT_EQ(c->Write("data").first, 4);
    } else {
      ASSERT_TRUE(err);
      EXPECT_NE(err.Error().find(tc.err), std::string::npos) << err.Error();
      EXPECT_EQ(c->Write("data").first, -1);
    }
    proxy.Join();
    EXPECT_EQ(connected, *tc.err == '\0' ? 1 : 0);
    EXPECT_EQ(failed, *tc.err == '\0' ? 0 : 1);
    EXPECT_EQ(proxy.greeting, std::string("\x05\x01\x00", 3));
    EXPECT_EQ(proxy.request, tc.request);
    EXPECT_EQ(proxy.relayed, *tc.err == '\0' ? "data" : "");
    c->Close();
  }
}

TEST(TcpCliConnTest, SilentProxyEndsTheDialByItsBoundOrByACancel) {
  // Its backlog takes the connection; nobody ever answers the greeting.
  LoopListener silent;
  auto [fd, err] = DialSocks5(silent.Addr(), "10.1.2.3:2101", 200 * corekit::Millisecond);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(err.Error(), "socks connect tcp " + silent.Addr() + "->10.1.2.3:2101: i/o timeout");

  DialCancel cancel;
  std::thread dial([&] {
    auto [fd2, err2] = DialSocks5(silent.Addr(), "10.1.2.3:2101", corekit::Hour, &cancel);
    EXPECT_EQ(fd2, -1);
    // Cut short while connecting to the proxy or while waiting for it.
    EXPECT_TRUE(err2.Error().ends_with(silent.Addr() + ": operation was canceled") ||
                err2.Error().ends_with("->10.1.2.3:2101: operation was canceled"))
        << err2.Error();
  });
  cancel.Cancel();
  dial.join();
}

TEST(TcpCliConnTest, CloseEndsADialInProgress) {
  LoopListener silent;
  auto c = NewTcpCliConn();
  c->ConfigRemoteAddr("10.1.2.3:2101");
  c->ConfigProxyDialAddr(silent.Addr());
  std::thread opener([&] {
    corekit::Error err = c->Open();
    EXPECT_NE(err.Error().find("operation was canceled"), std::string::npos) << err.Error();
  });
  // Accepted: the dial now waits for the proxy's answer.
  int proxySide = silent.Accept();
  EXPECT_EQ(c->Close(), corekit::ErrClosedPipe);
  opener.join();
  EXPECT_EQ(c->Write("x").first, -1);
  ::close(proxySide);
}

}  // namespace
}  // namespace vnet
