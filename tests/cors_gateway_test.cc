// The two relaying front ends in a whole process: the CORS gateway logs a
// rover in at the account plugin over a real Redis server and serves it
// from a data source whose upstream is an NTRIP caster written here,
// through the "rtcm" receive handler with a blacklist; the relay front
// end hands a rover a node of its default group at its first GGA.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ntrip_peer.h"
#include "quorin_testing.h"
#include "redis_cmd.h"
#include "rtcm_frames.h"

namespace {

using namespace quorin_testing;

// The upstream caster: a rover with the one accepted Basic credential gets
// "ICY 200 OK" and the station capture, anyone else 401; it keeps what
// its rovers send.
class Upstream {
 public:
  Upstream(std::string credential, std::string data) : basic(std::move(credential)), capture(std::move(data)) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    port = ntohs(a.sin_port);
    listen(fd, 16);
    acceptor = std::thread([this] { acceptLoop(); });
  }
  ~Upstream() {
    shutdown(fd, SHUT_RDWR);
    acceptor.join();
    {
      std::lock_guard l(mu);
      for (int c : conns) shutdown(c, SHUT_RDWR);
    }
    for (auto& t : served) t.join();
    for (int c : conns) close(c);
    close(fd);
  }
  std::string Received() {
    std::lock_guard l(mu);
    return received;
  }
  int Accepted() const { return accepted.load(); }
  // Sends n bytes of data (over and over) to every rover logged in, at
  // about perSec, and returns once they are out.
  void Stream(const std::string& data, size_t n, double perSec) {
    constexpr size_t kChunk = 480;
    const auto begin = std::chrono::steady_clock::now();
    for (size_t sent = 0; sent < n;) {
      const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
      if (static_cast<double>(sent) > perSec * spent.count()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pace, not a wait for an event
        continue;
      }
      const size_t len = std::min(kChunk, n - sent);
      std::lock_guard l(mu);
      std::string chunk;
      while (chunk.size() < len) chunk += data.substr((streamed + chunk.size()) % data.size(), len - chunk.size());
      for (int c : loggedIn) (void)!send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      sent += len;
      streamed += len;
    }
  }

  int port = 0;

 private:
  void acceptLoop() {
    for (;;) {
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;
      std::lock_guard l(mu);
      conns.push_back(c);
      served.emplace_back([this, c] { serve(c); });
    }
  }
  void serve(int c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    if (head.find("Authorization: Basic " + basic + "\r\n") == std::string::npos) {
      (void)!send(c, "HTTP/1.0 401 Unauthorized\r\n\r\n", 30, MSG_NOSIGNAL);
      shutdown(c, SHUT_RDWR);
      return;
    }
    accepted++;
    {
      std::lock_guard l(mu);
      const std::string reply = "ICY 200 OK\r\n\r\n" + capture;
      (void)!send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      received += head.substr(head.find("\r\n\r\n") + 4);
      loggedIn.push_back(c);
    }
    for (ssize_t n; (n = recv(c, buf, sizeof buf, 0)) > 0;) {
      std::lock_guard l(mu);
      received.append(buf, static_cast<size_t>(n));
    }
  }

  const std::string basic, capture;
  int fd = -1;
  std::thread acceptor;
  std::atomic<int> accepted{0};
  std::mutex mu;
  std::vector<int> conns;          // guarded by mu
  std::vector<int> loggedIn;       // guarded by mu: told "ICY 200 OK"
  size_t streamed = 0;             // guarded by mu
  std::vector<std::thread> served;  // guarded by mu
  std::string received;             // guarded by mu
};

const char* const kPosition = "GPGGA,010918.00,3030.0000,N,11424.0000,E,1,12,0.9,20.0,M,0,M,1.0,0129";
const char* const kZeroPosition = "GPGGA,010918.00,0000.0000,N,00000.0000,E,1,12,0.9,20.0,M,0,M,1.0,0129";

std::string roverHead(const std::string& basic) {
  return "GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP rover\r\nAuthorization: Basic " + basic + "\r\n\r\n";
}

// The message numbers of the frames the rover reads until it has want of
// them or the stream stops; {-1} at a frame with a bad CRC.
std::vector<int> readFrames(NtripPeer& rover, size_t want) {
  std::string got;
  std::vector<std::pair<int, int>> frames;
  char buf[8192];
  while (frames.size() < want) {
    const ssize_t n = recv(rover.fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    frames.clear();
    if (!framesOf(got, frames)) return {-1};
  }
  std::vector<int> ids;
  for (const auto& f : frames) ids.push_back(f.first);
  return ids;
}

class CorsGateway : public RedisScenario {
 protected:
  CorsGateway() : RedisScenario("cors-gateway") { keys = {"alice", "alice-session"}; }
  // Account "alice" (password "pw") and quorin with the account plugin and
  // a gateway of these settings (JSON members) on gw, the port it got.
  void startGateway(const std::string& members) {
    ASSERT_EQ(redisCmd(redisPort, {"HSET", prefix + "alice", "info", R"({"fpass":"pw","fstate":1,"fmaxonline":1})"}),
              ":1\r\n");
    writeList(R"([{"id":"auth","type":"corsauth.redis","conf":{"redisConf":"addr=)" + redisAddr +
              R"(","redisKeyPrefix":")" + prefix + R"("}},)"
              R"({"id":"gw","type":"plgs.corsplus.gw","conf":{"addr":"127.0.0.1:0","auth":"auth",)" + members +
              "}}]");
    start();
    gw = awaitPort(quorin_testing::kCasterListens);
  }
  // The account, the gateway on gw and the all-in-one on aio, both with
  // the account plugin and no notices between them.
  std::pair<int, int> startBoth(const std::string& account, const std::string& record) {
    keys.push_back(account);
    keys.push_back(account + "-session");
    EXPECT_EQ(redisCmd(redisPort, {"HSET", prefix + account, "info", record}), ":1\r\n");
    writeList(R"([{"id":"auth","type":"corsauth.redis","conf":{"redisConf":"addr=)" + redisAddr +
              R"(","redisKeyPrefix":")" + prefix + R"("}},)"
              R"({"id":"gw","type":"plgs.corsplus.gw","conf":{"addr":"127.0.0.1:0","auth":"auth"}},)"
              R"({"id":"aio","type":"plgs.aio.caster","conf":{"addr":"127.0.0.1:0",)"
              R"("auth":"auth","bypass":[{"id":"g","default":true,"list":[]}]}}])");
    start();
    // Each front end's listen line starts with its id.
    gw = awaitPort(std::string("[gw]") + quorin_testing::kCasterListens);
    return {gw, awaitPort(std::string("[aio]") + quorin_testing::kCasterListens)};
  }
  // A rover of the account (Basic credential) logged in on the port.
  std::unique_ptr<NtripPeer> logInAt(int at, const std::string& basic) {
    std::unique_ptr<NtripPeer> rover;
    bool in = eventually([&] {
      rover = std::make_unique<NtripPeer>(at);
      return rover->Send(roverHead(basic)) && rover->Recv(14) == "ICY 200 OK\r\n\r\n";
    });
    return in ? std::move(rover) : nullptr;
  }
  // "alice" logged in; the account plugin may not have its Redis client
  // at once.
  std::unique_ptr<NtripPeer> logIn() {
    std::unique_ptr<NtripPeer> rover;
    bool in = eventually([&] {
      rover = std::make_unique<NtripPeer>(gw);
      return rover->Send(roverHead("YWxpY2U6cHc=")) && rover->Recv(14) == "ICY 200 OK\r\n\r\n";
    });
    return in ? std::move(rover) : nullptr;
  }
  // A candidate's "connstr" reading the upstream with this handler.
  static std::string source(const Upstream& up, const std::string& handler) {
    return "recvHandler=" + handler + "&request={{gga}}&sub.conntype=ntripclient&sub.connstr=ntrip://up:uppw@127.0.0.1:" +
           std::to_string(up.port) + "/MP";
  }

  int gw = 0;
};

// Whether the connection ends within seconds: the rover's next ping
// would be 20 s away.
bool cutSoon(NtripPeer& rover, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(rover.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[4096];
  for (;;) {
    const ssize_t n = recv(rover.fd, buf, sizeof buf, 0);
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

TEST_F(CorsGateway, RoverGetsTheUpstreamFramesMinusTheBlockedOnesAndLeavesNoSession) {
  const std::string capture = stationCapture();
  std::vector<std::pair<int, int>> all;
  ASSERT_TRUE(framesOf(capture, all));
  const std::set<int> blocked{1005, 1006, 1033};
  std::vector<int> want;
  for (const auto& f : all) {
    if (!blocked.count(f.first)) want.push_back(f.first);
  }
  ASSERT_LT(want.size(), all.size()) << "the capture holds no blocked message";

  Upstream up("dXA6dXBwdw==", capture);
  startGateway(R"("sessionAttrTempl":"src=cors",)"
               R"("status":{"templ":"{\"rb\":\"{{trimq.recvBytes}}\",\"p\":\"{{pass}}\"}"},)"
               R"("srcList":[{"id":"cors","list":[{"id":"c1","connstr":")" +
               source(up, "rtcm&msgbl=1005~1006,1033") + R"("}]}])");
  ASSERT_TRUE(eventually([&] { return NtripPeer(gw).connected; })) << output();

  {
    NtripPeer refused(gw), source(gw), table(gw);
    ASSERT_TRUE(refused.Send(roverHead("YWxpY2U6YmFk")));
    EXPECT_EQ(refused.Recv(64), "HTTP/1.0 401 Unauthorized\r\n\r\n");
    ASSERT_TRUE(source.Send("SOURCE pw /MP1\r\nSource-Agent: NTRIP test\r\n\r\n"));
    EXPECT_EQ(source.Recv(64), "ERROR - Bad Password\r\n");
    ASSERT_TRUE(table.Send("GET / HTTP/1.0\r\n\r\n"));
    const std::string listed = table.Recv(4096);
    EXPECT_TRUE(listed.starts_with("SOURCETABLE 200 OK\r\n")) << listed;
    EXPECT_NE(listed.find("Server: HNtripSX\r\n"), std::string::npos) << listed;
  }

  auto rover = logIn();
  ASSERT_TRUE(rover) << output();
  ASSERT_TRUE(rover->Send(gga(kZeroPosition) + gga(kPosition)));
  EXPECT_EQ(readFrames(*rover, want.size()), want);
  ASSERT_TRUE(eventually([&] { return up.Received().find(gga(kPosition)) != std::string::npos; })) << up.Received();
  EXPECT_EQ(up.Received().find("0000.0000,N"), std::string::npos) << "a GGA at 0,0 went upstream";
  EXPECT_EQ(redisCmd(redisPort, {"SCARD", prefix + "alice-session"}), ":1\r\n");
  const std::string sessions = httpDo(port, "GET", "/plug/gw/status?type=1&n=100&searchval=al&json=1").body;
  EXPECT_NE(sessions.find(R"("user":"alice")"), std::string::npos) << sessions;
  // The status template: a bare number, and no password.
  EXPECT_NE(sessions.find(R"("rb":)"), std::string::npos) << sessions;
  EXPECT_EQ(sessions.find(R"("rb":")"), std::string::npos) << sessions;
  EXPECT_NE(sessions.find(R"("p":"{{pass}}")"), std::string::npos) << sessions;
  // The upstream's credential stays off the group page.
  const std::string groups = httpDo(port, "GET", "/plug/gw/status?type=2").body;
  EXPECT_NE(groups.find("ntrip://up:********@127.0.0.1:"), std::string::npos) << groups;
  EXPECT_EQ(groups.find("uppw"), std::string::npos) << groups;

  rover.reset();
  EXPECT_TRUE(eventually([&] { return redisCmd(redisPort, {"SCARD", prefix + "alice-session"}) == ":0\r\n"; }))
      << output();
}

TEST_F(CorsGateway, VrsHandlerRebuildsTheStreamAsStationAndMsm4Messages) {
  // The service's message 10 asks to end the rover's connection.
  Upstream up("dXA6dXBwdw==", stationCapture() + rtcmFrame(10, "type=err&dis=1&msg=bye"));
  // The default session attributes name the source.
  startGateway(R"("sessionAttrTempl":"src=vrs","srcList":[{"id":"vrs","list":[{"id":"v1","connstr":")" +
               source(up, "vekvrs") + R"("}]}])");
  auto rover = logIn();
  ASSERT_TRUE(rover) << output();
  ASSERT_TRUE(rover->Send(gga(kPosition)));
  std::vector<std::pair<int, int>> frames;
  ASSERT_TRUE(readToStationObservation(rover->fd, frames)) << output();
  // Observations before the first station message carry id 0, then the
  // id derived from the station's position; only 1005, 1033 and MSM4 come.
  int station = -1;
  for (const auto& [msg, sta] : frames) {
    if (msg >= 1070 && msg < 1230) {
      EXPECT_EQ(msg % 10, 4) << msg;
      EXPECT_EQ(sta, std::max(station, 0)) << msg;
    } else {
      EXPECT_TRUE(msg == 1005 || msg == 1033) << msg;
      if (msg == 1005) station = sta;
    }
  }
  // The capture's station lies at 52.7044 N, 19.5726 E, 153.8 m:
  // 360 * 19.5726 + 360 * 52.7044 + 153 (each truncated) = 26172, mod 4096.
  EXPECT_EQ(station, 1596);
  // The rest comes, message 10 with it, and the gateway ends the connection.
  std::string rest;
  char buf[8192];
  ssize_t n;
  while ((n = recv(rover->fd, buf, sizeof buf, 0)) > 0) rest.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(n, 0) << "the connection was not ended";
  EXPECT_NE(rest.find(rtcmFrame(10, "type=err&dis=1&msg=bye")), std::string::npos);
}

TEST_F(CorsGateway, RelayFrontEndLendsItsDefaultNodeAtTheFirstPositionAndTakesItBack) {
  const std::string capture = stationCapture();
  std::vector<std::pair<int, int>> all;
  ASSERT_TRUE(framesOf(capture, all));
  Upstream up("dXA6dXBwdw==", capture);
  writeList(R"([{"id":"vrs","type":"plgs.vrs.caster","conf":{"addr":"127.0.0.1:0",)"
            R"("bypass":[{"id":"g","list":[{"id":"n1","max":1,"connstr":"conntype=ntripclient&connstr=ntrip://up:uppw@127.0.0.1:)" +
            std::to_string(up.port) + R"(/MP&nmea={{gga}}"}]}]}}])");
  start();
  const int vrs = awaitPort(quorin_testing::kCasterListens);
  ASSERT_TRUE(eventually([&] { return NtripPeer(vrs).connected; })) << output();

  // A source-table request gets a table, as on the other front ends.
  {
    NtripPeer table(vrs);
    ASSERT_TRUE(table.Send("GET / HTTP/1.0\r\n\r\n"));
    const std::string listed = table.Recv(4096);
    EXPECT_TRUE(listed.starts_with("SOURCETABLE 200 OK\r\n")) << listed;
    EXPECT_NE(listed.find("ENDSOURCETABLE"), std::string::npos) << listed;
  }
  // Any user and mount point; a position of 0,0 opens nothing.
  auto first = std::make_unique<NtripPeer>(vrs);
  ASSERT_TRUE(first->Send("GET /ANY HTTP/1.0\r\n\r\n"));
  ASSERT_EQ(first->Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_TRUE(first->Send(gga(kZeroPosition)));
  ASSERT_TRUE(first->Send(gga(kPosition)));
  std::vector<int> ids;
  for (const auto& f : all) ids.push_back(f.first);
  EXPECT_EQ(readFrames(*first, ids.size()), ids);
  EXPECT_EQ(up.Accepted(), 1);
  // The client node sends the sentence with its own time of day.
  ASSERT_TRUE(eventually([&] { return up.Received().find("3030.0000,N,11424.0000,E") != std::string::npos; }))
      << up.Received();

  // The only node (capacity 1) is lent: a second rover is refused, and
  // told why.
  {
    NtripPeer refused(vrs);
    ASSERT_TRUE(refused.Send(roverHead("YWxpY2U6cHc=")));
    EXPECT_EQ(refused.Recv(64), "HTTP/1.0 503 Service Unavailable\r\n\r\n");
  }
  // The refusal says the member is full.
  ASSERT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/vrs/status?type=98&n=100&searchval=").body.find("分类异常:[]找不到对应的分流节点, 成员[") != std::string::npos; }))
      << output();
  EXPECT_NE(httpDo(port, "GET", "/plug/vrs/status?type=98&n=100&searchval=").body.find("]已满(1/1)"), std::string::npos)
      << httpDo(port, "GET", "/plug/vrs/status?type=98&n=100&searchval=").body;
  // The log line of the refusal may come a moment after its history entry.
  EXPECT_TRUE(eventually([&] { return output().find("rover refused") != std::string::npos; })) << output();
  first.reset();
  // Given back at close: the next rover gets it.
  ASSERT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/vrs/status?type=2").body.find("\t0/1/1\t") != std::string::npos; }))
      << httpDo(port, "GET", "/plug/vrs/status?type=2").body;
  EXPECT_EQ(httpDo(port, "GET", "/plug/vrs/status?type=2").body.find("uppw"), std::string::npos);
  auto second = std::make_unique<NtripPeer>(vrs);
  ASSERT_TRUE(second->Send(roverHead("YWxpY2U6cHc=")));
  ASSERT_EQ(second->Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_TRUE(second->Send(gga(kPosition)));
  EXPECT_EQ(readFrames(*second, ids.size()), ids);

  // Another address (the same loopback port 0, written otherwise): a new
  // engine listens there, the old listener goes and its rover stays
  // connected.
  writeList(R"([{"id":"vrs","type":"plgs.vrs.caster","conf":{"addr":"localhost:0",)"
            R"("bypass":[{"id":"g","list":[{"id":"n1","max":1,"connstr":"conntype=ntripclient&connstr=ntrip://up:uppw@127.0.0.1:)" +
            std::to_string(up.port) + R"(/MP&nmea={{gga}}"}]}]}}])");
  const int moved = awaitPort(quorin_testing::kCasterListens, 1);
  ASSERT_TRUE(eventually([&] { return NtripPeer(moved).connected && !NtripPeer(vrs).connected; })) << output();
  char byte;
  EXPECT_EQ(recv(second->fd, &byte, 1, MSG_DONTWAIT), -1) << "the old engine's rover was closed";
}

TEST_F(CorsGateway, ASecondLoginCutsTheFirstRoverAtOnceOnEitherFrontEndWithoutNotices) {
  auto [gwPort, aioPort] = startBoth("alice", R"({"fpass":"pw","fstate":1,"fmaxonline":1})");
  auto first = logInAt(aioPort, "YWxpY2U6cHc=");
  ASSERT_TRUE(first) << output();
  auto second = logInAt(gwPort, "YWxpY2U6cHc=");
  ASSERT_TRUE(second) << output();
  EXPECT_TRUE(cutSoon(*first, 10)) << output();
  auto third = logInAt(aioPort, "YWxpY2U6cHc=");
  ASSERT_TRUE(third) << output();
  EXPECT_TRUE(cutSoon(*second, 10)) << output();
  EXPECT_TRUE(eventually([&] { return redisCmd(redisPort, {"SCARD", prefix + "alice-session"}) == ":1\r\n"; }));
}

TEST_F(CorsGateway, StopLogsEveryFrontEndRoverOutAndWritesItsCloseLine) {
  // bob:pb, no session limit.
  auto [gwPort, aioPort] = startBoth("bob", R"({"fpass":"pb","fstate":1})");
  std::vector<std::unique_ptr<NtripPeer>> rovers;
  for (int at : {gwPort, gwPort, aioPort, aioPort}) {
    rovers.push_back(logInAt(at, "Ym9iOnBi"));
    ASSERT_TRUE(rovers.back()) << output();
  }
  ASSERT_TRUE(eventually([&] { return redisCmd(redisPort, {"SCARD", prefix + "bob-session"}) == ":4\r\n"; }));
  signalAndWait(SIGTERM);
  EXPECT_EQ(redisCmd(redisPort, {"SCARD", prefix + "bob-session"}), ":0\r\n");
  const std::string out = output();
  size_t closed = 0;
  for (size_t at = 0; (at = out.find("client connection closed", at)) != std::string::npos; at++) {
    if (out.substr(at, out.find('\n', at) - at).find("user:bob, reason:Closed") != std::string::npos) closed++;
  }
  EXPECT_EQ(closed, 4u) << out;
}

TEST_F(CorsGateway, ARoverWhosePositionsJumpChangesItsUpstreamAtMostOncePerInterval) {
  Upstream up("dXA6dXBwdw==", "");
  // Each position its own upstream: a change is a dial.
  writeList(R"([{"id":"aio","type":"plgs.aio.caster","conf":{"addr":"127.0.0.1:0","decodeLvl":0,)"
            R"("status":{"templ":"{\"rb\":{{recvBytes}}}"},)"
            R"("bypass":[{"id":"g","default":true,"list":[{"id":"n1","connstr":"conntype=ntripclient&connstr=ntrip://up:uppw@127.0.0.1:)" +
            std::to_string(up.port) + R"(/MP&nmea={{gga}}&at={{blh}}"}]}]}}])");
  start();
  const int aio = awaitPort(quorin_testing::kCasterListens);
  ASSERT_TRUE(eventually([&] { return NtripPeer(aio).connected; })) << output();
  NtripPeer rover(aio);
  ASSERT_TRUE(rover.Send("GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP rover\r\n\r\n"));
  ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");

  // A GGA each 20 ms for 6 s, every one 111 km from the one before.
  const std::string near = gga(kPosition);
  const std::string far = gga("GPGGA,010918.00,3130.0000,N,11424.0000,E,1,12,0.9,20.0,M,0,M,1.0,0129");
  size_t sent = 0;
  for (int i = 0; i < 300; i++) {
    const std::string& s = i % 2 == 0 ? near : far;
    ASSERT_TRUE(rover.Send(s));
    sent += s.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pace, not a wait for an event
  }
  ASSERT_TRUE(eventually([&] {
    return httpDo(port, "GET", "/plug/aio/status?type=1&n=10&searchval=&json=1").body.find(R"("rb":)" + std::to_string(sent)) !=
           std::string::npos;
  })) << httpDo(port, "GET", "/plug/aio/status?type=1&n=10&searchval=&json=1").body;
  // The first upstream, then one change once the interval (5 s) was up.
  EXPECT_TRUE(eventually([&] { return up.Accepted() >= 2; })) << up.Accepted();
  EXPECT_LE(up.Accepted(), 3);
  EXPECT_TRUE(eventually([&] { return output().find("upstream change held back: rover ") != std::string::npos; }))
      << output();
}

// Hundreds of rovers that stall together and read again: their queues
// fill with what the upstream sends meanwhile and drain once they read.
// Each round is to leave the process near its size before the stalls: a
// copy per rover of every block, kept by the heap once drained, held it
// 60 MB above.
class GatewayMemory : public CorsGateway {};

// RSS says nothing about the heap under AddressSanitizer: this one runs in
// plain builds.
TEST_F(GatewayMemory, RoversStallingTogetherLeaveNoMemoryBehind) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "RSS under a sanitizer is the sanitizer's";
#endif
  constexpr int kRovers = 300;
  constexpr long kSlackKiB = 20 << 10;
  const std::string stream = stationCapture();
  ASSERT_FALSE(stream.empty());
  // What 10 s of a busy stream bring: about 240 KB.
  const size_t stall = stream.size() * 5;
  keys = {"bob", "bob-session"};
  // bob:pb, no session limit.
  ASSERT_EQ(redisCmd(redisPort, {"HSET", prefix + "bob", "info", R"({"fpass":"pb","fstate":1})"}), ":1\r\n");
  Upstream up("dXA6dXBwdw==", "");
  writeList(R"([{"id":"auth","type":"corsauth.redis","conf":{"redisConf":"addr=)" + redisAddr +
            R"(","redisKeyPrefix":")" + prefix + R"("}},)"
            R"({"id":"gw","type":"plgs.corsplus.gw","conf":{"addr":"127.0.0.1:0","auth":"auth","sessionAttrTempl":"src=cors",)"
            R"("srcList":[{"id":"cors","list":[{"id":"c1","connstr":")" + source(up, "raw") + R"("}]}]}}])");
  start();
  gw = awaitPort(quorin_testing::kCasterListens);
  ASSERT_NE(gw, 0) << output();

  // Rovers whose kernel takes little: a stall keeps the bytes in the
  // process.
  std::vector<std::unique_ptr<NtripPeer>> rovers;
  for (int i = 0; i < kRovers; i++) {
    rovers.push_back(logInAt(gw, "Ym9iOnBi"));
    ASSERT_TRUE(rovers.back()) << output();
    int small = 4096;
    setsockopt(rovers.back()->fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(rovers.back()->Send(gga(kPosition)));
  }
  // Every rover's position went upstream: all of them get the stream.
  auto asked = [&] {
    const std::string got = up.Received();
    int n = 0;
    for (size_t at = 0; (at = got.find("GPGGA", at)) != std::string::npos; at++) n++;
    return n;
  };
  ASSERT_TRUE(eventually([&] { return asked() >= kRovers; })) << asked();
  ASSERT_EQ(up.Accepted(), 1);

  // Reads every rover until each has all the stream so far.
  std::vector<size_t> got(kRovers, 0);
  auto drain = [&](size_t total) {
    std::vector<pollfd> fds(kRovers);
    for (int i = 0; i < kRovers; i++) fds[i] = {rovers[i]->fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      int behind = 0;
      for (int i = 0; i < kRovers; i++) {
        fds[i].events = got[i] < total ? POLLIN : 0;
        behind += got[i] < total;
      }
      if (behind == 0) return true;
      if (poll(fds.data(), fds.size(), 1000) < 0) return false;
      for (int i = 0; i < kRovers; i++) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return false;  // cut
        got[i] += static_cast<size_t>(n);
      }
    }
    return false;
  };
  // Once through every path with rovers that read, so that the start is
  // taken with the threads and their heaps in use.
  up.Stream(stream, stream.size(), 1 << 20);
  ASSERT_TRUE(drain(stream.size())) << output();
  const long before = rssKiB();
  std::vector<long> after;
  for (int round = 1; round <= 3; round++) {
    // The rovers go on sending their position each second meanwhile.
    std::atomic<bool> stop{false};
    std::thread positions([&] {
      while (!stop.load()) {
        for (auto& r : rovers) (void)r->Send(gga(kPosition));
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the pace, not a wait for an event
      }
    });
    up.Stream(stream, stall, 48 << 10);
    stop = true;
    positions.join();
    ASSERT_TRUE(drain(stream.size() + stall * round)) << "round " << round << ": a rover was cut or fell behind\n" << output();
    long now = 0;
    EXPECT_TRUE(eventually([&] { return (now = rssKiB()) <= before + kSlackKiB; }))
        << "round " << round << ": RSS " << now << " KiB, " << before << " KiB before the first";
    after.push_back(now);
  }
  std::printf("gateway RSS before the stalls and after each: %ld, %ld, %ld, %ld KiB\n", before, after[0], after[1], after[2]);
}

}  // namespace
