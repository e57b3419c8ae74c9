#include "vek-plugs/sp/ntripcaster/caster.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>

#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/tasks/test_waits.h"
#include "platform/netio/io_pool.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/tcpnode/lane.h"

namespace ntripcaster {
namespace {

using namespace testing;  // the package's test helpers

// An engine with hooks of its own: it records accepts, data and ends, and
// keeps the connections until they end.
struct Raw : Engine {
  explicit Raw(ServerOptions o = {}) : Engine(std::move(o)) {
    caster->OnNtripAccept = [this](const ClientPtr& c, const HeadPtr& head, std::string_view rest) {
      std::lock_guard lock(mu);
      conns[c->GetCID()] = c;
      log.push_back(corekit::Sprintf("accept %d %s %d", c->GetCID(), head->Mp, rest.size()));
      if (onAccept) onAccept(c);
    };
    caster->OnNtripDataRecv = [this](const ClientPtr& c, const corekit::Bytes& b) {
      std::lock_guard lock(mu);
      log.push_back(corekit::Sprintf("data %d %s", c->GetCID(), b.str()));
    };
    caster->OnNtripClose = [this](const ClientPtr& c) {
      std::lock_guard lock(mu);
      conns.erase(c->GetCID());
      log.push_back(corekit::Sprintf("close %d %s", c->GetCID(), c->GetCloseReason()));
    };
  }
  ~Raw() {
    caster->Close();
    EXPECT_TRUE(Eventually([&] { return caster->GetClientAliveN() == 0; }));
  }
  std::vector<std::string> Log() {
    std::lock_guard lock(mu);
    return log;
  }
  bool Has(const std::string& line) {
    return Eventually([&] {
      for (const auto& l : Log()) {
        if (l == line) return true;
      }
      return false;
    });
  }
  // A peer whose head the engine accepted as connection cid.
  std::unique_ptr<Peer> Connect(uint64_t cid, const std::string& head, int rcvbuf = 0) {
    auto p = std::make_unique<Peer>(port, rcvbuf);
    EXPECT_TRUE(p->Send(head));
    const std::string mark = corekit::Sprintf("accept %d ", cid);
    EXPECT_TRUE(Eventually([&] {
      for (const auto& l : Log()) {
        if (l.starts_with(mark)) return true;
      }
      return false;
    }));
    return p;
  }
  ClientPtr Conn(uint64_t cid) {
    std::lock_guard lock(mu);
    auto it = conns.find(cid);
    return it == conns.end() ? nullptr : it->second;
  }

  std::function<void(const ClientPtr& c)> onAccept;  // set before Start
  std::mutex mu;
  std::vector<std::string> log;          // guarded by mu
  std::map<uint64_t, ClientPtr> conns;   // guarded by mu
};

TEST(NtripCasterTest, HeadsThatCannotBeUsedEndWithParseErrorAndOnlyAPostSourceIsAnswered) {
  struct Row {
    const char* name;
    std::string sent;
    std::string reply = "";
  };
  const Row rows[] = {
      {"lower-case get", "get /MP HTTP/1.0\r\n\r\n"},
      {"post", "POST /MP HTTP/1.1\r\nNtrip-Version: Ntrip/2.0\r\n\r\n",
       "HTTP/1.1 501 Not Implemented\r\nConnection: close\r\n\r\n"},
      {"post with its stream", "POST /MP HTTP/1.1\r\n\r\n" + std::string(20000, 's'),
       "HTTP/1.1 501 Not Implemented\r\nConnection: close\r\n\r\n"},
      {"an HTTP reply", "HTTP/1.0 200 OK\r\n\r\n"},
      {"get alone", "GET\r\nAccept: */*\r\n\r\n"},
      {"source alone", "SOURCE\r\nAccept: */*\r\n\r\n"},
      {"longer than 8 KiB", "GET /MP HTTP/1.0\r\nX: " + std::string(9000, 'a') + "\r\n\r\n"},
  };
  Raw r;
  r.Start();
  uint64_t cid = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Peer p(r.port);
    p.Send(row.sent);
    EXPECT_EQ(p.RecvAll(), row.reply);
    EXPECT_TRUE(r.Has(corekit::Sprintf("close %d ParseError", ++cid)));
  }
  for (const auto& l : r.Log()) EXPECT_FALSE(l.starts_with("accept")) << l;
}

TEST(NtripCasterTest, AHeadThatNeverEndsIsClosedAtItsDeadline) {
  ServerOptions o;
  o.HeadReadDeadline = 200 * corekit::Millisecond;
  Raw r(o);
  r.Start();
  Peer p(r.port);
  ASSERT_TRUE(p.Send("GET /MP HTTP/1.0\r\nUser-Agent: NTRIP slow\r\n"));
  EXPECT_EQ(p.RecvAll(), "");
  EXPECT_TRUE(r.Has("close 1 ParseError"));
}

TEST(NtripCasterTest, AHeadInOneByteSegmentsIsAccepted) {
  Raw r;
  r.Start();
  Peer p(r.port);
  for (char ch : RoverHead("MP")) ASSERT_TRUE(p.Send(std::string(1, ch)));
  EXPECT_TRUE(r.Has("accept 1 MP 0"));
  ASSERT_TRUE(p.Send("$GPGGA"));
  EXPECT_TRUE(r.Has("data 1 $GPGGA"));
  p.Close();
  EXPECT_TRUE(r.Has("close 1 PeerClosed"));
}

TEST(NtripCasterTest, BytesAfterTheHeadInTheSameReadAreTheAcceptRest) {
  Raw r;
  r.Start();
  Peer p(r.port);
  ASSERT_TRUE(p.Send(testing::SourceHead("pw", "MP") + "0123456789"));
  EXPECT_TRUE(r.Has("accept 1 MP 10"));
  ASSERT_TRUE(p.Send("abc"));
  EXPECT_TRUE(r.Has("data 1 abc"));
  EXPECT_EQ(r.Conn(1)->GetKind(), kKindSource);
  EXPECT_EQ(r.Conn(1)->InBytes(), static_cast<int64_t>(testing::SourceHead("pw", "MP").size() + 13));
}

// A hang-up is not a fault of the network: the close says which end
// ended it and how.
TEST(NtripCasterTest, APeersCloseAndResetAreToldApart) {
  Raw r;
  r.Start();
  auto closed = r.Connect(1, RoverHead("MP"));
  closed->Close();
  EXPECT_TRUE(r.Has("close 1 PeerClosed"));
  auto reset = r.Connect(2, RoverHead("MP"));
  const linger abort{1, 0};
  ::setsockopt(reset->fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  reset->Close();
  EXPECT_TRUE(r.Has("close 2 PeerReset"));
}

TEST(NtripCasterTest, ReqDisReasonWinsOverTheReadErrorThatFollows) {
  Raw r;
  r.Start();
  auto p = r.Connect(1, RoverHead("MP"));
  r.Conn(1)->ReqDis(kReasonAuthError);
  EXPECT_EQ(p->RecvAll(), "");
  EXPECT_TRUE(r.Has("close 1 AuthError"));
}

TEST(NtripCasterTest, QueueLimitCutsTheConnectionAsSlowConsumer) {
  // A long deadline: the writer waits for the socket, the queue fills.
  ServerOptions o;
  o.WriteDeadline = 60 * corekit::Second;
  Raw r(o);
  r.Start();
  auto stalled = r.Connect(1, RoverHead("MP"), 4096);
  ClientPtr c = r.Conn(1);
  EXPECT_FALSE(c->PostBuf(""));
  // Until the socket takes no more, the writer keeps the queue short; then
  // nothing moves while the peer does not read.
  const std::string chunk(256 << 10, 'x');
  ASSERT_TRUE(Eventually([&] {
    if (c->GetPendingBytesSize() == 0) {
      EXPECT_FALSE(c->PostBuf(chunk));
    }
    const int64_t out = c->OutBytes();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return c->GetPendingBytesSize() > 0 && c->OutBytes() == out;
  }));
  const int64_t room = kDefaultMaxPending - c->GetPendingBytesSize();
  ASSERT_FALSE(c->PostBuf(std::string(static_cast<size_t>(room), 'y')));
  EXPECT_EQ(c->GetPendingBytesSize(), kDefaultMaxPending);
  corekit::Error err = c->PostBuf("z");
  EXPECT_EQ(err.Error(), "slow consumer, pending bytes: 524288");
  EXPECT_EQ(c->PostBuf("z"), ErrEOF());
  EXPECT_TRUE(r.Has("close 1 SlowConsumer"));

  auto fresh = r.Connect(2, RoverHead("MP"));
  EXPECT_EQ(r.Conn(2)->PostBuf(std::string(kDefaultMaxPending + 1, 'x')).Error(), "slow consumer, pending bytes: 0");
  EXPECT_TRUE(r.Has("close 2 SlowConsumer"));
}

// Every thread of the shared I/O context held while it lives: nothing of
// a connection runs on its strand meanwhile.
class IoThreadsHeld {
 public:
  IoThreadsHeld() : n(netio::ThreadCount()) {
    for (int i = 0; i < n; i++) {
      boost::asio::post(netio::Context(), [this] {
        std::unique_lock lock(mu);
        held++;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
        held--;
        cv.notify_all();
      });
    }
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return held == n; }));
  }
  ~IoThreadsHeld() {
    std::unique_lock lock(mu);
    released = true;
    cv.notify_all();
    cv.wait(lock, [&] { return held == 0; });
  }

 private:
  const int n;
  std::mutex mu;
  std::condition_variable cv;
  int held = 0;           // guarded by mu
  bool released = false;  // guarded by mu
};

// What the socket holds for the peer now, read without waiting.
std::string drainSocket(int fd) {
  std::string got;
  char buf[64 << 10];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) got.append(buf, static_cast<size_t>(n));
  return got;
}

// A rover that reads all it is sent is not cut while its writer lags (the
// I/O threads busy): the queued bytes are a burst not yet flushed, not
// bytes the rover leaves unread. It gets every byte, in order.
TEST(NtripCasterTest, AWriterBehindARoverThatReadsIsNoSlowConsumer) {
  Raw r;
  r.Start();
  auto p = r.Connect(1, RoverHead("MP"));
  ClientPtr c = r.Conn(1);
  std::string posted, got;
  {
    IoThreadsHeld held;
    // The first post goes to the socket at once, as far as it takes it;
    // the rest waits for the held writer, and so does every later post.
    for (char mark = 'a'; c->GetPendingBytesSize() <= kDefaultMaxPending; mark++) {
      const std::string chunk(64 << 10, mark);
      ASSERT_FALSE(c->PostBuf(chunk)) << posted.size();
      posted += chunk;
      got += drainSocket(p->fd);
    }
  }
  got += p->Recv(posted.size() - got.size());
  EXPECT_TRUE(got == posted) << got.size() << " of " << posted.size();
  EXPECT_EQ(c->GetCloseReason(), "");
}

// A stalled rover keeps its queue, but a peer that never takes the last
// reply it is closed after does not hold its connection for ever.
TEST(NtripCasterTest, ALastReplyThePeerNeverTakesEndsWithinTheWriteDeadline) {
  Raw r;
  r.onAccept = [](const ClientPtr& c) {
    c->PostBuf(std::string(400 << 10, 'q'));
    c->WriteAndReqDis("END", kReasonRequestClose);
  };
  r.Start();
  Peer stalled(r.port, 4096);
  ASSERT_TRUE(stalled.Send(RoverHead("MP")));
  EXPECT_TRUE(r.Has("close 1 RequestClose"));
}

TEST(NtripCasterTest, WriteAndReqDisWritesEverythingQueuedBeforeTheClose) {
  ServerOptions o;
  o.MaxPending = 8 << 20;
  // Three megabytes within one write deadline: the kernel's own send buffer.
  o.RoverSendBuffer = -1;
  Raw r(o);
  const std::string big(3 << 20, 'q');
  r.onAccept = [&](const ClientPtr& c) {
    c->PostBuf(big);
    c->WriteAndReqDis("END", kReasonRequestClose);
  };
  r.Start();
  Peer p(r.port);
  ASSERT_TRUE(p.Send(RoverHead("MP")));
  EXPECT_TRUE(p.RecvAll() == big + "END");
  p.Close();
  EXPECT_TRUE(r.Has("close 1 RequestClose"));
}

TEST(NtripCasterTest, SharedFramesAndCopiesKeepTheirOrder) {
  Raw r;
  std::vector<std::string> written;
  std::mutex wmu;
  r.caster->OnNtripDataSend = [&](const ClientPtr&, const corekit::Bytes& b) {
    std::lock_guard lock(wmu);
    written.push_back(b.str());
  };
  r.onAccept = [&](const ClientPtr& c) {
    c->PostBuf("a");
    c->PostBytes(corekit::Bytes(std::string("shared")));
    c->PostBuf("b");
  };
  r.Start();
  Peer p(r.port);
  ASSERT_TRUE(p.Send(RoverHead("MP")));
  EXPECT_EQ(p.Recv(8), "asharedb");
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(wmu);
    return written.size() == 3;
  }));
  EXPECT_EQ(written, (std::vector<std::string>{"a", "shared", "b"}));
  EXPECT_EQ(r.Conn(1)->OutBytes(), 8);
}

// A tap that takes a source's blocks only from some moment on (the node's
// takes them once the login has been accepted on the lane) gets each once
// and in order: a block it passed over on the I/O thread waits on the lane,
// so the I/O thread must not hand it a later one before that. Once the
// lane is idle the blocks come on the I/O thread.
TEST(NtripCasterTest, TheDataTapGetsEveryBlockOnceAndInOrderFromTheLaneOrTheIOThread) {
  Engine e;
  std::mutex mu;
  std::string taken;      // guarded by mu
  int asked = 0;          // guarded by mu
  int offTheLane = 0;     // guarded by mu
  bool takes = false;     // guarded by mu
  e.caster->OnNtripDataTap = [&](const ClientPtr&, const corekit::Bytes& b) {
    std::lock_guard lock(mu);
    asked++;
    if (!takes) return false;
    taken += b.str();
    if (!tcpnode::Lane::InLane()) offTheLane++;
    return true;
  };
  tasks::Gate accepting;
  std::mutex cmu;
  ClientPtr conn;  // guarded by cmu
  e.caster->OnNtripAccept = [&](const ClientPtr& c, const HeadPtr&, std::string_view) {
    {
      std::lock_guard lock(cmu);
      conn = c;
    }
    accepting.Pass();
  };
  e.Start();
  Peer src(e.port);
  const std::string head = SourceHead("pw", "MP");
  ASSERT_TRUE(src.Send(head));
  auto inBytes = [&] {
    std::lock_guard lock(cmu);
    return conn ? conn->InBytes() : 0;
  };
  auto tapped = [&] {
    std::lock_guard lock(mu);
    return taken;
  };
  ASSERT_TRUE(Eventually([&] { return inBytes() == static_cast<int64_t>(head.size()); }));
  // Read while the accept still holds the lane, before the tap takes.
  ASSERT_TRUE(src.Send("one,"));
  ASSERT_TRUE(Eventually([&] { return inBytes() == static_cast<int64_t>(head.size() + 4); }));
  {
    std::lock_guard lock(mu);
    takes = true;
  }
  ASSERT_TRUE(src.Send("two,"));
  ASSERT_TRUE(Eventually([&] { return inBytes() == static_cast<int64_t>(head.size() + 8); }));
  accepting.Open();
  ASSERT_TRUE(Eventually([&] { return tapped() == "one,two,"; })) << tapped();
  for (const char* b : {"three,", "four,"}) {
    const std::string want = tapped() + b;
    ASSERT_TRUE(src.Send(b));
    ASSERT_TRUE(Eventually([&] { return tapped() == want; })) << tapped();
  }
  std::lock_guard lock(mu);
  EXPECT_EQ(asked, 4);
  EXPECT_GT(offTheLane, 0);
  std::lock_guard clock(cmu);
  conn.reset();
}

TEST(NtripCasterTest, StartCloseAndStatus) {
  Raw r;
  EXPECT_EQ(r.caster->StatusString(), "尚未启动");
  EXPECT_EQ(r.caster->Close().Error(), "Server is closed");
  r.Start();
  EXPECT_EQ(r.caster->Start().Error(), "Server already started");
  const std::string listen = r.caster->ListenAddr();
  Peer a(r.port), b(r.port), c(r.port);
  for (Peer* p : {&a, &b, &c}) ASSERT_TRUE(p->Send(RoverHead("MP")));
  ASSERT_TRUE(r.Has("accept 3 MP 0"));
  EXPECT_EQ(r.caster->GetOnline(), 3);
  EXPECT_EQ(r.caster->StatusString(), "[" + listen + "]侦听成功, n:3, aliveN:3");
  EXPECT_FALSE(r.caster->Close());
  EXPECT_EQ(r.caster->StatusString(), "尚未启动");
  r.caster->WaitShutdown();  // returns at once once closed
  EXPECT_EQ(r.caster->Close().Error(), "Server is closed");
}

TEST(NtripCasterTest, CloseFreesThePortWhileOpenConnectionsGoOn) {
  Raw r;
  r.Start();
  auto rover = r.Connect(1, RoverHead("MP"));
  ASSERT_FALSE(r.caster->Close());
  // Another engine takes the port over.
  ServerOptions o;
  o.Addr = r.caster->ListenAddr();
  Raw next(o);
  ASSERT_FALSE(next.caster->Start());
  ASSERT_TRUE(Eventually([&] { return next.caster->StatusString().find("侦听成功") != std::string::npos; }))
      << next.caster->StatusString();
  ASSERT_FALSE(r.Conn(1)->PostBuf("still"));
  EXPECT_EQ(rover->Recv(5), "still");
  rover->Close();
  EXPECT_TRUE(r.Has("close 1 PeerClosed"));
  // And it can be started again.
  ServerOptions again;
  again.Addr = "127.0.0.1:0";
  Raw third(again);
  third.Start();
  EXPECT_FALSE(third.caster->Close());
  EXPECT_FALSE(third.caster->Start());
}

TEST(NtripCasterTest, SecondEngineOnTheSameAddressRetriesUntilTheFirstCloses) {
  Raw first;
  first.Start();
  ServerOptions o;
  o.Addr = first.caster->ListenAddr();
  Raw second(o);
  ASSERT_FALSE(second.caster->Start());
  const std::regex failing("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]侦听失败, network:tcp4, addr:" + o.Addr +
                           ", .*, n:0, aliveN:0");
  ASSERT_TRUE(Eventually([&] { return std::regex_match(second.caster->StatusString(), failing); }))
      << second.caster->StatusString();
  ASSERT_FALSE(first.caster->Close());
  EXPECT_TRUE(Eventually([&] { return second.caster->StatusString() == "[" + o.Addr + "]侦听成功, n:0, aliveN:0"; }))
      << second.caster->StatusString();
}

}  // namespace
}  // namespace ntripcaster
