#include "vek-plugs/sp/ntripcaster/handler_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vek-plugs/sp/ntripcaster/caster_testing.h"

namespace ntripcaster {
namespace {

using namespace testing;  // the package's test helpers

TEST(CasterFrontEndTest, SourcePasswordDecidesTheReply) {
  Served s;
  std::atomic<bool> badLogin{false};
  s.front->decide = [&](const NtripRequestHead& h, bool source) {
    if (source && h.SourceAuthStr == "right") return static_cast<int8_t>(kAuthAccepted);
    // The refused source's next block is read before it is answered.
    badLogin = true;
    const ClientPtr c = s.front->Sessions().back()->c.lock();
    EXPECT_TRUE(Eventually([&] { return c->InBytes() > static_cast<int64_t>(SourceHead("wrong", "MP").size()); }));
    return int8_t{3};
  };
  s.Start();
  Peer good(s.port);
  ASSERT_TRUE(good.Send(SourceHead("right", "MP")));
  EXPECT_EQ(good.Recv(14), "ICY 200 OK\r\n\r\n");
  Peer bad(s.port);
  ASSERT_TRUE(bad.Send(SourceHead("wrong", "MP")));
  ASSERT_TRUE(Eventually([&] { return badLogin.load(); }));
  ASSERT_TRUE(bad.Send("block"));
  EXPECT_EQ(bad.RecvAll(), "ERROR - Bad Password\r\n");
  bad.Close();
  ASSERT_TRUE(s.Ended(2, "AuthError"));
  EXPECT_EQ(s.front->Of(2), (std::vector<std::string>{"S1 MP out=0"}));
  EXPECT_EQ(s.front->Sessions().at(1)->closes.load(), 1);
  good.Close();
  ASSERT_TRUE(s.Ended(1, "PeerClosed"));
  EXPECT_EQ(s.front->Of(1), (std::vector<std::string>{"S1 MP out=0", "S3", "S6 PeerClosed"}));
}

TEST(CasterFrontEndTest, RefusedRoversGetTheReplyOfTheirFlag) {
  struct Row {
    const char* name;
    int8_t flag;
    bool noSession;
    std::string reply;
  };
  const Row rows[] = {
      {"bad mount point", 2, false, "ERROR - Bad MountPoint\r\n"},
      {"flag 0", 0, false, "HTTP/1.0 401 Unauthorized\r\n\r\n"},
      {"flag 3", 3, false, "HTTP/1.0 401 Unauthorized\r\n\r\n"},
      {"no session", 0, true, "ERROR - Inner error \r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Served s;
    s.front->decide = [&](const NtripRequestHead&, bool) { return r.flag; };
    s.front->noSession = r.noSession;
    s.Start();
    Peer rover(s.port);
    ASSERT_TRUE(rover.Send(RoverHead("MP")));
    EXPECT_EQ(rover.RecvAll(), r.reply);
    rover.Close();
    ASSERT_TRUE(s.Ended(1, "AuthError"));
    if (r.noSession) {
      EXPECT_TRUE(s.front->Lines().empty());
      continue;
    }
    // A refused login sees no connected or closed event, but its Close.
    EXPECT_EQ(s.front->Of(1), (std::vector<std::string>{"C1 MP out=0"}));
    EXPECT_EQ(s.front->Sessions().at(0)->closes.load(), 1);
  }
}

TEST(CasterFrontEndTest, AcceptedRoverGetsIcyEvenOnHttp11OrLineFeedsAloneAndItsCloseEvent) {
  for (const char* head :
       {"GET /MP HTTP/1.1\r\n\r\n", "GET /MP HTTP/1.0\nUser-Agent: NTRIP test\nAuthorization: Basic dTpw\n\n"}) {
    SCOPED_TRACE(head);
    Served s;
    s.Start();
    Peer rover(s.port);
    ASSERT_TRUE(rover.Send(head));
    EXPECT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
    rover.Close();
    ASSERT_TRUE(s.Ended(1, "PeerClosed"));
    EXPECT_EQ(s.front->Of(1), (std::vector<std::string>{"C1 MP out=0", "C3", "C6 PeerClosed"}));
    EXPECT_EQ(s.front->Sessions().at(0)->closes.load(), 1);
  }
}

TEST(CasterFrontEndTest, HandlerAnsweredSessionWritesItsOwnReplyAndGetsNoCloseEvent) {
  Served s;
  s.front->decide = [](const NtripRequestHead&, bool) { return static_cast<int8_t>(kAuthByHandler); };
  s.Start();
  Peer rover(s.port);
  ASSERT_TRUE(rover.Send(RoverHead("MP")));
  ASSERT_TRUE(Eventually([&] { return s.front->Has("C1 1 MP out=0"); }));
  ClientPtr c = s.front->Sessions().at(0)->c.lock();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetPendingBytesSize() + c->OutBytes(), 0);
  ASSERT_FALSE(c->WriteAndReqDis("mine", kReasonRequestClose));
  c.reset();
  EXPECT_EQ(rover.RecvAll(), "mine");
  rover.Close();
  ASSERT_TRUE(s.Ended(1, "RequestClose"));
  EXPECT_EQ(s.front->Of(1), (std::vector<std::string>{"C1 MP out=0"}));
  EXPECT_EQ(s.front->Sessions().at(0)->closes.load(), 1);
}

TEST(CasterFrontEndTest, SourceTableRequestGetsTheHandlersTextThenTheEnd) {
  Served s;
  s.front->table = "SOURCETABLE 200 OK\r\n\r\nSTR;MP;\r\nENDSOURCETABLE";
  s.Start();
  const char* heads[] = {"GET / HTTP/1.0\r\n\r\n", "GET /\r\nAccept: */*\r\n\r\n", "GET  /MP HTTP/1.0\r\n\r\n",
                         "GET /\r\n\r\n", "GET /\n\n", "GET / HTTP/1.0\nAccept: */*\n\n"};
  for (const char* head : heads) {
    SCOPED_TRACE(head);
    Peer rover(s.port);
    ASSERT_TRUE(rover.Send(head));
    EXPECT_EQ(rover.RecvAll(), s.front->table);
  }
  const uint64_t n = std::size(heads);
  for (uint64_t cid = 1; cid <= n; cid++) {
    ASSERT_TRUE(s.Ended(cid, "RequestClose"));
    EXPECT_EQ(s.front->Of(cid), (std::vector<std::string>{"C5"}));
  }
  s.front->table.clear();
  Peer empty(s.port);
  ASSERT_TRUE(empty.Send("GET / HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(empty.RecvAll(), "");
  EXPECT_TRUE(s.Ended(n + 1, "RequestClose"));
  for (const auto& session : s.front->Sessions()) EXPECT_EQ(session->closes.load(), 1);
}

TEST(CasterFrontEndTest, SourceEventsComeInOrderLoginIcyConnectedData) {
  Served s;
  s.front->afterConnected = "after3";
  s.Start();
  const std::string frames = testing::StationCapture();
  ASSERT_GT(frames.size(), 1000u);
  Peer src(s.port);
  // The head and the first bytes in one segment: they reach the front end
  // as the first data event, after the login and the connected event.
  ASSERT_TRUE(src.Send(SourceHead("pw", "MP") + frames.substr(0, 100)));
  EXPECT_EQ(src.Recv(20), "ICY 200 OK\r\n\r\nafter3");
  ASSERT_TRUE(src.Send(frames.substr(100, 50)));
  ASSERT_TRUE(Eventually([&] { return s.front->Of(1).size() == 4; }));
  EXPECT_EQ(s.front->Of(1), (std::vector<std::string>{"S1 MP out=0", "S3", "S2 100", "S2 50"}));
}

// Rovers of one mount point, each reading on a thread of its own.
struct Rovers {
  Rovers(Served& s, int n, const std::string& mp, size_t expect) {
    for (int i = 0; i < n; i++) {
      peers.push_back(std::make_unique<Peer>(s.port));
      EXPECT_TRUE(peers.back()->Send(RoverHead(mp)));
      EXPECT_EQ(peers.back()->Recv(14), "ICY 200 OK\r\n\r\n");
    }
    got.resize(n);
    for (int i = 0; i < n; i++) {
      threads.emplace_back([this, i, expect] {
        // What arrived so far, so that Least() sees it at once.
        char buf[1 << 16];
        for (size_t have = 0; have < expect;) {
          const ssize_t n = ::recv(peers[i]->fd, buf, std::min(sizeof buf, expect - have), 0);
          if (n <= 0) return;
          have += static_cast<size_t>(n);
          std::lock_guard lock(mu);
          got[i].append(buf, static_cast<size_t>(n));
        }
      });
    }
  }
  ~Rovers() { Join(); }
  void Join() {
    for (auto& t : threads) t.join();
    threads.clear();
  }
  // The fewest bytes any of them has read yet.
  size_t Least() {
    std::lock_guard lock(mu);
    size_t least = SIZE_MAX;
    for (const std::string& g : got) least = std::min(least, g.size());
    return least;
  }
  std::vector<std::unique_ptr<Peer>> peers;
  std::mutex mu;
  std::vector<std::string> got;  // guarded by mu until Join
  std::vector<std::thread> threads;
};

TEST(CasterFrontEndTest, SourceFramesReachEveryRoverByteIdenticalAndInOrder) {
  Served s;
  s.front->relay = true;
  s.Start();
  const std::string frames = testing::StationCapture();
  Rovers rovers(s, 8, "MP", frames.size());
  ASSERT_TRUE(Eventually([&] { return s.front->Lines().size() == 16; }));
  Peer src(s.port);
  ASSERT_TRUE(src.Send(SourceHead("pw", "MP")));
  ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  for (size_t at = 0; at < frames.size(); at += 733) ASSERT_TRUE(src.Send(frames.substr(at, 733)));
  rovers.Join();
  for (size_t i = 0; i < rovers.got.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(rovers.got[i] == frames) << rovers.got[i].size();
  }
}

// A source pushing `total` bytes of the capture to the rovers of "MP",
// each capture once the readers have the one before: readers that keep up
// are never behind by more than that, however slow the machine.
void pushFrames(Served& s, size_t total, Rovers& readers) {
  const std::string frames = testing::StationCapture();
  Peer src(s.port);
  ASSERT_TRUE(src.Send(SourceHead("pw", "MP")));
  ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  for (size_t sent = 0; sent < total; sent += frames.size()) {
    ASSERT_TRUE(Eventually([&] { return readers.Least() >= sent; })) << sent;
    ASSERT_TRUE(src.Send(frames));
  }
}

TEST(CasterFrontEndTest, RoverThatStopsReadingIsCutByItsQueueWhileOthersKeepTheirStream) {
  ServerOptions o;
  // Megabytes at loopback speed: the readers keep up only with the
  // kernel's own send buffers.
  o.RoverSendBuffer = -1;
  Served s(o);
  s.front->relay = true;
  s.Start();
  Peer stalled(s.port, 4096);
  ASSERT_TRUE(stalled.Send(RoverHead("MP")));
  ASSERT_TRUE(Eventually([&] { return s.front->Has("C3 1"); }));
  const size_t total = 200 * testing::StationCapture().size();  // ~9.8 MB
  Rovers others(s, 3, "MP", total);
  ASSERT_TRUE(Eventually([&] { return s.front->Lines().size() == 8; }));
  pushFrames(s, total, others);
  others.Join();
  for (const std::string& got : others.got) EXPECT_EQ(got.size(), total);
  ASSERT_TRUE(s.Ended(1, "SlowConsumer"));
  EXPECT_TRUE(s.front->Has("C6 1 SlowConsumer"));
  // Its queue went with it.
  EXPECT_TRUE(Eventually([&] { return s.caster->GetClientAliveN() == 3; }));
}

// A rover in a tunnel stops reading for a while: what its queue holds
// waits for it, however long one write has to wait, and it gets every
// byte once it reads again.
TEST(CasterFrontEndTest, RoverThatPausesReadingGetsEveryByteAfterwards) {
  Served s;
  s.front->relay = true;
  s.Start();
  Peer paused(s.port, 4096);
  ASSERT_TRUE(paused.Send(RoverHead("MP")));
  ASSERT_EQ(paused.Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_TRUE(Eventually([&] { return s.front->Has("C3 1"); }));
  // Ten seconds of a 24 KB/s stream, at once.
  const std::string frames = testing::StationCapture();
  std::string sent;
  while (sent.size() < 240000) sent += frames;
  Peer src(s.port);
  ASSERT_TRUE(src.Send(SourceHead("pw", "MP")));
  ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_TRUE(src.Send(sent));
  // The writer waits on the full socket for many write deadlines.
  ClientPtr rover = s.front->Sessions().front()->c.lock();
  ASSERT_TRUE(rover);
  ASSERT_TRUE(Eventually([&] { return rover->OutBytes() + rover->GetPendingBytesSize() == 14 + int64_t(sent.size()); }));
  const int64_t out = rover->OutBytes();
  ASSERT_LT(out, 14 + int64_t(sent.size()));
  const auto pausedUntil = std::chrono::steady_clock::now() + 10 * std::chrono::nanoseconds(kDefaultWriteDeadline);
  while (std::chrono::steady_clock::now() < pausedUntil) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rover->OutBytes(), out);
  EXPECT_TRUE(paused.Recv(sent.size()) == sent);
  EXPECT_EQ(s.Reason(1), "");
}

}  // namespace
}  // namespace ntripcaster
