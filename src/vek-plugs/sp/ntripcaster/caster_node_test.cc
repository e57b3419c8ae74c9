#include "vek-plugs/sp/ntripcaster/caster_node.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/logger_default.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/ntripcaster/relay_plugin.h"
#include "vek-plugs/sp/ntripcaster/relay_runner.h"

namespace ntripcaster {
namespace {

using namespace testing;  // the package's test helpers

// A relay runner on a free port, run on a thread of its own until the end.
struct Relay {
  explicit Relay(const std::string& more) {
    corekit::StrMap conf;
    conf.URLFormDecode("addr=127.0.0.1:0&" + more);
    auto [obj, err] = CreateAppNtripCaster({conf, stop.get_token()});
    EXPECT_FALSE(err);
    runner = std::dynamic_pointer_cast<NtripCasterRunner>(std::any_cast<corekit::ObjectPtr>(obj));
    thread = std::thread([this] { runner->Run(); });
    EXPECT_TRUE(Eventually([&] { return !runner->ListenAddr().empty(); }));
    port = PortOf(runner->ListenAddr());
  }
  ~Relay() {
    stop.request_stop();
    thread.join();
    EXPECT_EQ(runner->StatusText(), "");
  }
  std::stop_source stop;
  // Rovers join a mount point's stream just after their "ICY 200 OK":
  // bytes a source sends before that miss them.
  bool Joined(const std::string& mp, size_t rovers) {
    return Eventually([&] { return runner->RoversOf(mp) == rovers; });
  }
  // One more rover of the mount point, in its stream.
  std::unique_ptr<Peer> JoinedRover(const std::string& mp) {
    const size_t before = runner->RoversOf(mp);
    auto p = std::make_unique<Peer>(port);
    EXPECT_TRUE(p->Send(RoverHead(mp)));
    EXPECT_EQ(p->Recv(14), "ICY 200 OK\r\n\r\n");
    EXPECT_TRUE(Joined(mp, before + 1));
    return p;
  }
  std::shared_ptr<NtripCasterRunner> runner;
  std::thread thread;
  uint16_t port = 0;
};

TEST(NtripCasterRunnerTest, PasswordsGuardTheRelayAndRoversGetTheSourceByteForByte) {
  Relay r("ntripServerAuth=spw&ntripClientAuth=u:p");
  const std::string frames = testing::StationCapture();
  Peer wrongRover(r.port);
  ASSERT_TRUE(wrongRover.Send(RoverHead("MP", "dTp4")));  // u:x
  EXPECT_EQ(wrongRover.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  Peer wrongSource(r.port);
  ASSERT_TRUE(wrongSource.Send(SourceHead("nope", "MP")));
  EXPECT_EQ(wrongSource.RecvAll(), "ERROR - Bad Password\r\n");

  std::vector<std::unique_ptr<Peer>> rovers;
  for (int i = 0; i < 4; i++) rovers.push_back(r.JoinedRover("MP"));  // u:p
  Peer other(r.port);
  ASSERT_TRUE(other.Send(RoverHead("OTHER")));
  ASSERT_EQ(other.Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_TRUE(Eventually([&] { return r.runner->StatusText().find("nc:5,") != std::string::npos; }))
      << r.runner->StatusText();

  Peer src(r.port);
  ASSERT_TRUE(src.Send(SourceHead("spw", "MP")));
  ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  for (size_t at = 0; at < frames.size(); at += 1000) ASSERT_TRUE(src.Send(frames.substr(at, 1000)));
  for (auto& rover : rovers) EXPECT_TRUE(rover->Recv(frames.size()) == frames);
  // Another mount point gets nothing: the next bytes it sees are the end.
  r.stop.request_stop();
  EXPECT_TRUE(Eventually([&] { return r.runner->StatusText().empty(); }));
}

// The process log captured while it lives.
struct Logs {
  Logs() { utils::SetLogger(logger); }
  ~Logs() { utils::SetLogger(std::make_shared<utils::DefaultLogger>()); }
  // Waits for a line holding the text.
  bool Logged(const std::string& text) {
    return Eventually([&] {
      for (const std::string& l : logger->Lines()) {
        if (l.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  bool Has(const std::string& line) { return logger->Has(line); }
  std::shared_ptr<CaptureLogger> logger = std::make_shared<CaptureLogger>();
};

// A station that logs in again every 200 ms until it is taken.
std::unique_ptr<Peer> SourceRetries(uint16_t port, const std::string& head) {
  std::unique_ptr<Peer> p;
  auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const bool taken = Eventually([&] {
    if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(200)) return false;
    last = std::chrono::steady_clock::now();
    p = std::make_unique<Peer>(port);
    return p->Send(head) && p->Recv(14) == "ICY 200 OK\r\n\r\n";
  });
  return taken ? std::move(p) : nullptr;
}

TEST(NtripCasterRunnerTest, OneSourceFeedsAMountPointAndItsFirstFramesMayShareTheHeadsSegment) {
  Logs logs;
  Relay r("ntripServerAuth=spw");
  const std::string frames = testing::StationCapture().substr(0, 20000);
  std::unique_ptr<Peer> joined = r.JoinedRover("MP");
  Peer& rover = *joined;

  Peer src(r.port);
  ASSERT_TRUE(src.Send(SourceHead("spw", "MP") + frames.substr(0, 300)));
  ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_EQ(rover.Recv(300), frames.substr(0, 300));
  // A second source, right password and all, while the first feeds.
  Peer second(r.port);
  ASSERT_TRUE(second.Send(SourceHead("spw", "MP") + "second's bytes"));
  EXPECT_EQ(second.RecvAll(), "ERROR - Mount Point Taken\r\n");
  EXPECT_TRUE(logs.Has(corekit::Sprintf(
      "4 ntripcaster source refused, cid:3, mp:MP, peer:%s, reason:mount point already fed", second.LocalAddr())));
  ASSERT_TRUE(src.Send(frames.substr(300)));
  EXPECT_TRUE(rover.Recv(frames.size() - 300) == frames.substr(300));
  // Another mount point has its own source.
  Peer other(r.port);
  ASSERT_TRUE(other.Send(SourceHead("spw", "OTHER")));
  EXPECT_EQ(other.Recv(14), "ICY 200 OK\r\n\r\n");

  // Once the first has gone, the mount point takes a new source.
  src.Close();
  std::unique_ptr<Peer> next = SourceRetries(r.port, SourceHead("spw", "MP"));
  ASSERT_TRUE(next);
  ASSERT_TRUE(next->Send(frames.substr(0, 500)));
  EXPECT_EQ(rover.Recv(500), frames.substr(0, 500));
}

// A station that sends seldom (station messages, ephemerides) is as live
// as any: nobody takes its mount point while it is connected, and a wrong
// password never touches it.
TEST(NtripCasterRunnerTest, AQuietStationKeepsItsMountPointAgainstEveryNewcomer) {
  Logs logs;
  Relay r("ntripServerAuth=spw");
  std::unique_ptr<Peer> rover = r.JoinedRover("MP");
  Peer station(r.port);
  ASSERT_TRUE(station.Send(SourceHead("spw", "MP") + std::string(50, 's')));
  ASSERT_EQ(station.Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_EQ(rover->Recv(50), std::string(50, 's'));
  // Quiet for longer than a newcomer was once allowed to take over after.
  std::this_thread::sleep_for(std::chrono::seconds(11));
  struct Row {
    const char* pass;
    const char* reason;
    const char* reply;
  };
  for (const Row& row : {Row{"wrongpw", "ERROR - Bad Password", "ERROR - Bad Password\r\n"},
                         Row{"", "ERROR - Bad Password", "ERROR - Bad Password\r\n"},
                         Row{"spw", "mount point already fed", "ERROR - Mount Point Taken\r\n"}}) {
    SCOPED_TRACE(row.pass);
    Peer newcomer(r.port);
    ASSERT_TRUE(newcomer.Send(SourceHead(row.pass, "MP") + "newcomer's bytes"));
    EXPECT_EQ(newcomer.RecvAll(), row.reply);
    EXPECT_TRUE(logs.Logged(corekit::Sprintf("mp:MP, peer:%s, reason:%s", newcomer.LocalAddr(), row.reason)));
  }
  ASSERT_TRUE(station.Send("still here"));
  EXPECT_EQ(rover->Recv(10), "still here");
  // The newcomers' ends are counted just after they see them.
  EXPECT_TRUE(Eventually([&] { return r.runner->StatusText().find("ns:1,") != std::string::npos; }))
      << r.runner->StatusText();
}

// A station that hangs up and logs in again at once takes its mount point
// again: the old connection's end races the new login.
TEST(NtripCasterRunnerTest, AStationThatHangsUpAndComesBackAtOnceIsTaken) {
  Relay r("ntripServerAuth=spw");
  std::unique_ptr<Peer> rover = r.JoinedRover("MP");
  for (int i = 0; i < 100; i++) {
    Peer station(r.port);
    ASSERT_TRUE(station.Send(SourceHead("spw", "MP")));
    ASSERT_EQ(station.Recv(14), "ICY 200 OK\r\n\r\n") << i;
    ASSERT_TRUE(station.Send("x"));
    ASSERT_EQ(rover->Recv(1), "x") << i;
  }
}

// A source whose link died, or that sends nothing, is found by its own
// connection: its read timeout ends it, and the next source is taken.
TEST(NtripCasterRunnerTest, ASourceSilentForItsReadTimeoutIsCutAndTheNextTakesOver) {
  Logs logs;
  Relay r("ntripServerRecvTimeout=1");
  std::unique_ptr<Peer> rover = r.JoinedRover("MP");
  Peer silent(r.port);
  ASSERT_TRUE(silent.Send(SourceHead("", "MP") + "old"));
  ASSERT_EQ(silent.Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_EQ(rover->Recv(3), "old");
  EXPECT_EQ(silent.RecvAll(), "");
  EXPECT_TRUE(logs.Logged("kind:source, mp:MP, reason:ReadTimeout, in:"));
  std::unique_ptr<Peer> next = SourceRetries(r.port, SourceHead("", "MP"));
  ASSERT_TRUE(next);
  ASSERT_TRUE(next->Send("new"));
  EXPECT_EQ(rover->Recv(3), "new");
}

TEST(NtripCasterRunnerTest, SourceTableIsEmpty) {
  Relay r("");
  Peer p(r.port);
  ASSERT_TRUE(p.Send("GET / HTTP/1.0\r\n\r\n"));
  const std::string table = p.RecvAll();
  EXPECT_TRUE(table.starts_with("SOURCETABLE 200 OK\r\nServer: NtripSX\r\nDate: ")) << table;
  EXPECT_NE(table.find("Content-Length: 14\r\nConnection: close\r\n\r\nENDSOURCETABLE"), std::string::npos) << table;
}

TEST(RelayCasterPluginTest, AListEntryMadeFromItsIdRunsOnItsSettingsUntilClosed) {
  auto [obj, err] = CreateAppNtripCaster({std::string("relay")});
  ASSERT_FALSE(err);
  auto plugin = std::dynamic_pointer_cast<RelayCasterPlugin>(std::any_cast<corekit::ObjectPtr>(obj));
  ASSERT_TRUE(plugin);
  auto conf = [](const std::string& json) { return wrapper::NewSVFromBufCache(json, false).first; };
  ASSERT_FALSE(plugin->ReloadConf(conf(R"({"addr":"127.0.0.1:0","ntripServerAuth":"spw"})")));
  ASSERT_TRUE(Eventually([&] { return !plugin->ListenAddr().empty(); }));
  const std::string addr = plugin->ListenAddr();
  Peer wrong(PortOf(addr));
  ASSERT_TRUE(wrong.Send(SourceHead("nope", "MP")));
  EXPECT_EQ(wrong.RecvAll(), "ERROR - Bad Password\r\n");
  // The same settings again leave the relay as it runs.
  ASSERT_FALSE(plugin->ReloadConf(conf(R"({"addr":"127.0.0.1:0","ntripServerAuth":"spw"})")));
  EXPECT_EQ(plugin->ListenAddr(), addr);
  Peer src(PortOf(addr));
  ASSERT_TRUE(src.Send(SourceHead("spw", "MP")));
  EXPECT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
  // New settings: a new relay.
  ASSERT_FALSE(plugin->ReloadConf(conf(R"({"addr":"127.0.0.1:0","ntripServerAuth":"new"})")));
  ASSERT_TRUE(Eventually([&] { return !plugin->ListenAddr().empty(); }));
  Peer renewed(PortOf(plugin->ListenAddr()));
  ASSERT_TRUE(renewed.Send(SourceHead("new", "MP2")));
  EXPECT_EQ(renewed.Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_FALSE(plugin->Close());
  EXPECT_EQ(plugin->ListenAddr(), "");
  EXPECT_EQ(plugin->GetStatus({}), "");
}

// A node on a free port, held through the package's node storage.
struct HeldNode {
  HeldNode() {
    std::tie(ref, node) = CasterNodeRef("127.0.0.1:0");
    EXPECT_FALSE(node->CheckStart());
    EXPECT_TRUE(Eventually([&] { return !node->ListenAddr().empty(); }));
    port = PortOf(node->ListenAddr());
  }
  ~HeldNode() {
    ref->ReleaseRef();
    EXPECT_TRUE(Eventually([&] { return SessionsAlive() == 0; }));
  }
  corekit::ObjectInnerRefPtr ref;
  NtripCasterNodePtr node;
  uint16_t port = 0;
};

TEST(NtripCasterNodeTest, SourceNobodyServesGetsBadMountPoint) {
  HeldNode h;
  Peer src(h.port);
  ASSERT_TRUE(src.Send(SourceHead("pw", "NOBODY")));
  EXPECT_EQ(src.RecvAll(), "ERROR - Bad MountPoint\r\n");
}

TEST(NtripCasterNodeTest, TableLinesAreSortedAndCountsReturnAfterTableRequests) {
  HeldNode h;
  h.node->Sub("t", kTopicRoverEvents, [](const std::string&, const std::string&, const corekit::Args& a) {
    if (CodeArg(a) == 5) {
      auto* lines = std::any_cast<std::vector<std::string>*>(a[2]);
      lines->push_back("STR;B;");
      lines->push_back("STR;A;");
      return true;
    }
    if (auto s = SessionArg(a, 1); s && CodeArg(a) == 1) s->SetAuthFlag(1);
    return true;
  });
  Peer rover(h.port);
  ASSERT_TRUE(rover.Send(RoverHead("MP")));
  ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
  for (int i = 0; i < 3; i++) {
    Peer t(h.port);
    ASSERT_TRUE(t.Send("GET / HTTP/1.0\r\n\r\n"));
    const std::string table = t.RecvAll();
    EXPECT_NE(table.find("Content-Length: 30\r\n"), std::string::npos) << table;
    EXPECT_TRUE(table.ends_with("\r\n\r\nSTR;A;\r\nSTR;B;\r\nENDSOURCETABLE")) << table;
  }
  EXPECT_TRUE(Eventually([&] { return h.node->StatusText().find("ns:0, nc:1, csAlive:1, [") != std::string::npos; }))
      << h.node->StatusText();
  // Rover bytes go nowhere.
  ASSERT_TRUE(rover.Send("$GPGGA,1*00\r\n"));
  h.node->Unsub("t", kTopicRoverEvents);
}

// A tap sees the blocks of the source that feeds its mount point, the
// ones that came with the head first, and nothing of a source that was
// refused; after Untap nothing more.
TEST(NtripCasterNodeTest, ATapGetsOnlyTheBlocksOfTheSourceFeedingItsMountPoint) {
  HeldNode h;
  std::mutex mu;
  std::string onHub;  // guarded by mu: the blocks of "NS/MP"
  std::string tapped;  // guarded by mu
  std::atomic<int> logins{0};
  h.node->Sub("t", "NS/MP", [&](const std::string&, const std::string&, const corekit::Args& a) {
    auto s = SessionArg(a, 1);
    if (s && CodeArg(a) == 1) {
      // A refused source's next block is read before its login is
      // answered, so it waits on the lane behind the refusal.
      if (logins.fetch_add(1) > 0) {
        const auto head = static_cast<int64_t>(SourceHead(s->ExtractSourceAuthStr(), "MP").size());
        EXPECT_TRUE(Eventually([&] { return s->Conn()->InBytes() > head; }));
      }
      if (s->ExtractSourceAuthStr() == "pw") s->SetAuthFlag(1);
    }
    if (CodeArg(a) == kEvtData) {
      std::lock_guard lock(mu);
      onHub += std::any_cast<corekit::Bytes>(a[1]).str();
    }
    return true;
  });
  h.node->Tap("t", "MP", [&](const corekit::Bytes& b) {
    std::lock_guard lock(mu);
    tapped += b.str();
  });
  auto seen = [&] {
    std::lock_guard lock(mu);
    return std::make_pair(onHub, tapped);
  };
  Peer feeder(h.port);
  ASSERT_TRUE(feeder.Send(SourceHead("pw", "MP") + "rest,"));
  ASSERT_EQ(feeder.Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_TRUE(feeder.Send("a,"));
  ASSERT_TRUE(Eventually([&] { return seen().second == "rest,a,"; })) << seen().second;
  // Refused sources whose blocks follow their heads at once.
  for (const char* pass : {"nope", "pw"}) {
    SCOPED_TRACE(pass);
    const int before = logins.load();
    Peer refused(h.port);
    ASSERT_TRUE(refused.Send(SourceHead(pass, "MP")));
    ASSERT_TRUE(Eventually([&] { return logins.load() > before; }));
    ASSERT_TRUE(refused.Send("x1,"));
    EXPECT_TRUE(refused.RecvAll().starts_with("ERROR - "));
  }
  ASSERT_TRUE(feeder.Send("b,"));
  ASSERT_TRUE(Eventually([&] { return seen() == std::make_pair(std::string("rest,a,b,"), std::string("rest,a,b,")); }))
      << seen().first << " / " << seen().second;
  h.node->Untap("t", "MP");
  ASSERT_TRUE(feeder.Send("c,"));
  ASSERT_TRUE(Eventually([&] { return seen().first == "rest,a,b,c,"; }));
  EXPECT_EQ(seen().second, "rest,a,b,");
  h.node->Unsub("t", "NS/MP");
}

// A tap may leave from inside its own call (no lock of the node is held
// while taps run), and the others go on.
TEST(NtripCasterNodeTest, ATapMayUntapItselfFromItsOwnCall) {
  HeldNode h;
  h.node->Sub("t", "NS/MP", [](const std::string&, const std::string&, const corekit::Args& a) {
    if (auto s = SessionArg(a, 1); s && CodeArg(a) == 1) s->SetAuthFlag(1);
    return true;
  });
  std::mutex mu;
  std::string self, other;  // guarded by mu
  h.node->Tap("self", "MP", [&](const corekit::Bytes& b) {
    h.node->Untap("self", "MP");
    std::lock_guard lock(mu);
    self += b.str();
  });
  h.node->Tap("other", "MP", [&](const corekit::Bytes& b) {
    std::lock_guard lock(mu);
    other += b.str();
  });
  auto seen = [&] {
    std::lock_guard lock(mu);
    return std::make_pair(self, other);
  };
  Peer feeder(h.port);
  ASSERT_TRUE(feeder.Send(SourceHead("pw", "MP")));
  ASSERT_EQ(feeder.Recv(14), "ICY 200 OK\r\n\r\n");
  for (const char* block : {"a,", "b,"}) {
    ASSERT_TRUE(feeder.Send(block));
    ASSERT_TRUE(Eventually([&] { return seen().second.ends_with(block); })) << seen().second;
  }
  EXPECT_EQ(seen(), std::make_pair(std::string("a,"), std::string("a,b,")));
  h.node->Untap("other", "MP");
  h.node->Unsub("t", "NS/MP");
}

TEST(NtripCasterNodeTest, AnAcceptedSourcesLinkIsProbedByKeepAliveAsItsSubscriberSets) {
  HeldNode h;
  struct Row {
    const char* conf;
    corekit::Duration idle;
  };
  const Row rows[] = {{"", 30 * corekit::Second}, {"ka=7", 7 * corekit::Second}, {"ka=0", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.conf);
    // Each its own mount point: the one before may not be gone yet.
    const std::string mp = "MP" + std::to_string(&row - rows);
    corekit::StrMap conf;
    conf.URLFormDecode(row.conf);
    std::mutex mu;
    ClientPtr source;
    h.node->Sub("t", "NS/" + mp, [&](const std::string&, const std::string&, const corekit::Args& a) {
      auto s = SessionArg(a, 1);
      if (!s || CodeArg(a) != 1) return false;
      s->SetAuthFlag(1);
      s->SetSourceWatch(SourceWatchOf(conf, "rt", "ka"));
      std::lock_guard lock(mu);
      source = s->Conn();
      return true;
    });
    Peer src(h.port);
    ASSERT_TRUE(src.Send(SourceHead("", mp)));
    ASSERT_EQ(src.Recv(14), "ICY 200 OK\r\n\r\n");
    std::lock_guard lock(mu);
    EXPECT_TRUE(Eventually([&] { return source->KeepAliveIdle() == row.idle; })) << source->KeepAliveIdle();
    h.node->Unsub("t", "NS/" + mp);
  }
}

TEST(NtripCasterNodeTest, AListenFailureIsLoggedOnceWhileTheListenerRetries) {
  Logs logs;
  // The address is taken by another listener for the whole test.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = tcpnode::testing::LoopbackAddr(0);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t len = sizeof sa;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&sa), &len);
  const std::string addr = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  auto [ref, node] = CasterNodeRef(addr);
  node->AddUser("gw/1", "gw");
  EXPECT_FALSE(node->CheckStart());
  // The line names the plugin that uses the node.
  auto failures = [&] {
    size_t n = 0;
    for (const std::string& l : logs.logger->Lines()) {
      n += l.find("ntripcaster [gw][") != std::string::npos &&
           l.find("]侦听失败, network:tcp4, addr:" + addr) != std::string::npos;
    }
    return n;
  };
  ASSERT_TRUE(Eventually([&] { return failures() == 1; }));
  // Retries come every second: the status shows the latest, the log no more.
  const std::string first = node->StatusText();
  ASSERT_TRUE(Eventually([&] { return node->StatusText() != first; })) << first;
  EXPECT_NE(node->StatusText().find("]侦听失败, network:tcp4, addr:" + addr), std::string::npos);
  EXPECT_EQ(failures(), 1u);
  ref->ReleaseRef();
  ::close(taken);
}

// After the last user has gone, a node shared since it was last unused is
// named by its address: its connections' close lines may be any user's.
TEST(NtripCasterNodeTest, TrafficLinesNameTheOwnerAlsoAfterTheLastUserHasGone) {
  auto [ref, node] = CasterNodeRef("127.0.0.1:0");
  const std::string shared = "addr=127.0.0.1:0";
  struct Step {
    bool add;
    const char* key;
    const char* owner;
    std::string named;
  };
  const Step steps[] = {{true, "gw/1", "gw", "gw"},      {true, "aio/1", "aio", shared}, {false, "aio/1", "", "gw"},
                        {false, "gw/1", "", shared},      {true, "aio/2", "aio", "aio"}, {false, "aio/2", "", "aio"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    if (s.add) {
      node->AddUser(s.key, s.owner);
    } else {
      node->RemoveUser(s.key);
    }
    EXPECT_EQ(node->TrafficOwner(), s.named);
  }
  ref->ReleaseRef();
}

TEST(NtripCasterNodeTest, UsersOfOneAddressShareOneNode) {
  HeldNode h;
  auto [ref, again] = CasterNodeRef("127.0.0.1:0");
  EXPECT_EQ(again, h.node);
  EXPECT_FALSE(again->CheckStart());
  EXPECT_EQ(again->ListenAddr(), h.node->ListenAddr());
  ref->ReleaseRef();
  EXPECT_EQ(CasterNodeKey("127.0.0.1:2101"), "addr=127.0.0.1%3A2101");
}

}  // namespace
}  // namespace ntripcaster
