#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "corekit/factory/factory.h"
#include "corekit/io_errors.h"
#include "corekit/strmap.h"
#include "vekbase/core/vnet/vnet_testing.h"
#include "vekbase/plugins/tcpsubpub/node_stores.h"
#include "vekbase/plugins/tcpsubpub/register.h"
#include "vekbase/plugins/tcpsubpub/session_testing.h"
#include "vekbase/plugins/tcpsubpub/tcp_sessions.h"

namespace tcpsubpub {
namespace {

std::shared_ptr<TcpSession> create(const std::string& type, const std::string& id, const corekit::StrMap& conf,
                                   Recorder& rec) {
  Register();
  rec.Watch(id);
  auto [obj, err] = factory::CreateInstance(type, corekit::MakeArgs(id, conf, corekit::ObjectPtr(rec.hub)));
  EXPECT_FALSE(err) << err.Error();
  return std::dynamic_pointer_cast<TcpSession>(std::any_cast<corekit::ObjectPtr>(obj));
}

std::string recvSome(int fd) {
  char buf[256];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

TEST(TcpSessionCreateTest, RefusesWrongArguments) {
  Register();
  auto hub = corekit::ObjectPtr(subpub::NewSubchannel());
  struct Case {
    const char* name;
    corekit::Args args;
  };
  const Case cases[] = {
      {"none", {}},
      {"two", corekit::MakeArgs(std::string("s"), corekit::StrMap{})},
      {"id not text", corekit::MakeArgs(int64_t{1}, corekit::StrMap{}, hub)},
      {"settings not a map", corekit::MakeArgs(std::string("s"), std::string("x"), hub)},
      {"hub not a hub", corekit::MakeArgs(std::string("s"), corekit::StrMap{}, std::string("h"))},
  };
  for (const char* type : {"pub.tcpserver", "sub.tcpclient", "sub.tcpserver"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + " " + c.name);
      auto [obj, err] = factory::CreateInstance(type, c.args);
      EXPECT_TRUE(err);
      EXPECT_FALSE(obj.has_value());
    }
    auto [obj, err] = factory::CreateInstance(type, corekit::MakeArgs(std::string("s"), corekit::StrMap{}, hub));
    EXPECT_FALSE(err);
    EXPECT_NE(std::dynamic_pointer_cast<TcpSession>(std::any_cast<corekit::ObjectPtr>(obj)), nullptr);
  }
}

TEST(SubTcpClientSessionTest, SharesConnectionDeliversAndReconnects) {
  // Under ThreadSanitizer the first thread started brings the sanitizer's
  // own along: one started and ended first is in the count before.
  std::thread([] {}).join();
  size_t threadsBefore = ThreadCount();
  vnet::LoopListener server;
  Recorder rec;
  corekit::StrMap conf{{"connstr", "tcp://" + server.Addr() + "/x"}, {"sendstrconnected", "HELLO"}};
  auto a = create("sub.tcpclient", "a", conf, rec);
  corekit::StrMap queued = conf;
  queued["pubque"] = "tcpsubpub-test";
  auto b = create("sub.tcpclient", "b", queued, rec);
  a->Start();
  b->Start();
  auto ref = ClientNodeStore().CheckGetRef(ClientNodeKey(server.Addr(), "", "HELLO"));
  auto node = NodeOf<TcpClientNode>(ref);
  ASSERT_NE(node, nullptr);
  node->RedialPause.store(20 * corekit::Millisecond);

  int peer = server.Accept();
  EXPECT_EQ(recvSome(peer), "HELLO");
  const std::string connected = ":2|" + server.Addr() + "|HELLO";
  EXPECT_TRUE(rec.WaitLine("a" + connected));
  // b subscribed after a started the node: it may miss the first dial.
  ::send(peer, "abc", 3, MSG_NOSIGNAL);
  EXPECT_TRUE(rec.WaitLine("a:3|b:abc"));
  EXPECT_TRUE(rec.WaitLine("b:3|b:abc"));  // through the named queue

  // Every loss is followed by a new dial; a loss right after a good redial
  // is not reported again.
  for (int round = 2; round <= 3; round++) {
    SCOPED_TRACE(round);
    ::close(peer);
    peer = server.Accept();
    EXPECT_EQ(recvSome(peer), "HELLO");
    EXPECT_TRUE(tasks::Eventually([&] { return rec.Count("a" + connected) == static_cast<size_t>(round); }));
  }
  EXPECT_EQ(rec.Count("a:5|EOF"), 1u);

  ClientNodeStore().ReleaseRef(ref);
  EXPECT_FALSE(a->Close());
  EXPECT_EQ(a->Close(), corekit::ErrClosedPipe);
  EXPECT_EQ(rec.Lines().back(), "a:9");
  EXPECT_FALSE(b->Close());
  EXPECT_TRUE(rec.WaitLine("b:9"));
  EXPECT_EQ(recvSome(peer), "");  // the last release closed the connection
  ::close(peer);
  size_t lines = rec.Lines().size();
  EXPECT_TRUE(tasks::Eventually([&] { return ThreadCount() <= threadsBefore; })) << ThreadCount() << " " << threadsBefore;
  EXPECT_EQ(rec.Lines().size(), lines);
}

TEST(SubTcpClientSessionTest, DifferentConnectTextsMakeTwoConnections) {
  vnet::LoopListener server;
  Recorder rec;
  auto a = create("sub.tcpclient", "a", {{"connstr", server.Addr()}, {"sendstrconnected", "1"}}, rec);
  auto b = create("sub.tcpclient", "b", {{"connstr", server.Addr()}, {"sendstrconnected", "2"}}, rec);
  a->Start();
  b->Start();
  int p1 = server.Accept();
  int p2 = server.Accept();
  std::string got = recvSome(p1) + recvSome(p2);
  EXPECT_TRUE(got == "12" || got == "21") << got;
  ::send(p1, "x", 1, MSG_NOSIGNAL);
  EXPECT_TRUE(tasks::Eventually([&] { return rec.CountPrefix("a:3|") + rec.CountPrefix("b:3|") == 1; }));
  a->Close();
  b->Close();
  ::close(p1);
  ::close(p2);
}

TEST(SubTcpClientSessionTest, DialFailureIsReportedAndRetried) {
  Recorder rec;
  vnet::LoopListener refusing(false);
  const std::string addr = refusing.Addr();
  auto s = create("sub.tcpclient", "s", {{"connstr", addr}}, rec);
  s->Start();
  auto ref = ClientNodeStore().CheckGetRef(ClientNodeKey(addr, "", ""));
  NodeOf<TcpClientNode>(ref)->RedialPause.store(10 * corekit::Millisecond);
  EXPECT_TRUE(tasks::Eventually([&] { return rec.Count("s:10|err:dial tcp " + addr + ": connection refused") >= 2; }));
  ClientNodeStore().ReleaseRef(ref);
  EXPECT_FALSE(s->Close());
}

TEST(SubTcpClientSessionTest, SettingTextsCannotAddKeysToTheNodeKey) {
  vnet::LoopListener server;
  Recorder rec;
  const std::string text = "hi&proxydial=127.0.0.1:1&addr=10.0.0.1:1%26";
  auto s = create("sub.tcpclient", "s", {{"connstr", server.Addr()}, {"sendstrconnected", text}}, rec);
  s->Start();
  int peer = server.Accept();
  EXPECT_EQ(vnet::recvN(peer, text.size()), text);  // dialled directly, the text unchanged
  EXPECT_TRUE(rec.WaitLine("s:2|" + server.Addr() + "|" + text));
  EXPECT_FALSE(s->Close());
  ::close(peer);
}

TEST(SubTcpClientSessionTest, DialsThroughProxy) {
  vnet::TestSocks5 proxy(0);
  Recorder rec;
  auto s = create("sub.tcpclient", "s",
                  {{"connstr", "10.9.8.7:2101"}, {"proxydial", proxy.Addr()}, {"sendstrconnected", "PING"}}, rec);
  s->Start();
  EXPECT_TRUE(rec.WaitLine("s:2|10.9.8.7:2101|PING"));
  proxy.Join();
  EXPECT_EQ(proxy.request, std::string("\x05\x01\x00\x01\x0a\x09\x08\x07\x08\x35", 10));
  EXPECT_EQ(proxy.relayed, "PING");
  EXPECT_FALSE(s->Close());
}

}  // namespace
}  // namespace tcpsubpub
