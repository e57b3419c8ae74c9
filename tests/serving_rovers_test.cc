// The road of a rover through a whole process: the all-in-one front end
// with the account plugin on Redis, a grid cell maker, a traffic-split
// group whose member is the VRS client over Redis publish/subscribe, and a
// VRS service written here that answers each request point with the real
// station capture. Rovers log in, send GGA, get CRC-valid RTCM re-encoded
// at decode level 2, share one VRS request per cell, and the last one to
// leave stops it; their sessions are gone from Redis afterwards.
#include <gtest/gtest.h>
#include <netdb.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ntrip_peer.h"
#include "quorin_testing.h"
#include "rtcm_frames.h"

namespace {

using quorin_testing::NtripPeer;
using quorin_testing::readToStationObservation;
using quorin_testing::gga;

// A plain RESP connection to the test Redis server.
class Resp {
 public:
  explicit Resp(const std::string& hostPort) {
    const auto colon = hostPort.rfind(':');
    fd = quorin_testing::dialLoopback(std::stoi(hostPort.substr(colon + 1)));
  }
  ~Resp() {
    if (fd >= 0) close(fd);
  }
  // Ends the connection under a reader on another thread; the descriptor
  // stays until the destructor, so the reader never reads a reused one.
  void Shutdown() {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }
  bool Command(const std::vector<std::string>& args) {
    std::string out = "*" + std::to_string(args.size()) + "\r\n";
    for (const auto& a : args) out += "$" + std::to_string(a.size()) + "\r\n" + a + "\r\n";
    return send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
  }
  // One reply: an integer or a bulk text as text, an array as its items;
  // false once the connection ends.
  bool Reply(std::vector<std::string>& items) {
    items.clear();
    std::string line;
    if (!readLine(line)) return false;
    if (line[0] != '*') return item(line, items);
    for (int n = std::stoi(line.substr(1)); n > 0; n--) {
      if (!readLine(line) || !item(line, items)) return false;
    }
    return true;
  }
  int64_t Publish(const std::string& channel, const std::string& payload) {
    std::vector<std::string> r;
    if (!Command({"PUBLISH", channel, payload}) || !Reply(r) || r.empty()) return -1;
    return std::stoll(r[0]);
  }

 private:
  bool item(const std::string& line, std::vector<std::string>& items) {
    if (line[0] != '$') {
      items.push_back(line.substr(1));
      return true;
    }
    const int n = std::stoi(line.substr(1));
    std::string data;
    if (!readN(static_cast<size_t>(n) + 2, data)) return false;
    items.push_back(data.substr(0, static_cast<size_t>(n)));
    return true;
  }
  bool readLine(std::string& line) {
    line.clear();
    char c = 0;
    while (recv(fd, &c, 1, 0) == 1) {
      if (c == '\n' && !line.empty() && line.back() == '\r') {
        line.pop_back();
        return !line.empty();
      }
      line.push_back(c);
    }
    return false;
  }
  bool readN(size_t n, std::string& out) {
    out.resize(n);
    for (size_t got = 0; got < n;) {
      ssize_t r = recv(fd, out.data() + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
  int fd = -1;
};

// The VRS service: reads the request frames of "vrs/req" and answers the
// first start request of each point with the capture, cut into response
// frames on "vrs/resp".
class FakeVrs {
 public:
  explicit FakeVrs(const std::string& redis) : sub(redis), pub(redis), capture(quorin_testing::stationCapture()) {
    std::vector<std::string> r;
    EXPECT_TRUE(sub.Command({"SUBSCRIBE", "vrs/req"}) && sub.Reply(r));
    reader = std::thread([this] { run(); });
  }
  ~FakeVrs() {
    {
      std::lock_guard l(mu);
      stopping = true;
    }
    stopped.notify_all();
    sub.Shutdown();
    reader.join();
  }
  // (point id, flag) of every request, in order.
  std::vector<std::pair<std::string, std::string>> Requests() {
    std::lock_guard l(mu);
    return requests;
  }

 private:
  void run() {
    std::vector<std::string> r;
    while (sub.Reply(r)) {
      if (r.size() != 3 || r[0] != "message" || r[2].size() < 7) continue;
      const std::string body = r[2].substr(3, r[2].size() - 7);
      std::vector<std::string> f;
      size_t from = 0;
      for (size_t at; (at = body.find(',', from)) != std::string::npos; from = at + 1) f.push_back(body.substr(from, at - from));
      f.push_back(body.substr(from));
      if (f.size() != 8) continue;
      const std::string id = f[7];
      bool first = false;
      {
        std::lock_guard l(mu);
        requests.emplace_back(id, f[6]);
        first = f[6] == "0" && answered.insert(id).second;
      }
      if (first) answer(static_cast<uint32_t>(std::stoul(id)));
    }
  }
  void answer(uint32_t id) {
    for (size_t off = 0; off < capture.size(); off += 900) {
      std::string frame(35, '\0');
      frame[0] = static_cast<char>(0xDA);
      frame[3] = 'h';
      for (int i = 0; i < 4; i++) frame[4 + i] = static_cast<char>(id >> (24 - 8 * i));
      frame.replace(12, 4, "ST01");
      frame += capture.substr(off, 900) + "TRLR";
      // The client subscribes its responses before it asks, but the
      // subscription may not have reached the server yet: the first frame
      // waits for a listener. Once frames were heard, nobody listening
      // means the client has gone, and the rest is not sent.
      int64_t heard = pub.Publish("vrs/resp", frame);
      if (heard < 1 && off > 0) return;
      while (heard < 1) {
        std::unique_lock l(mu);
        if (stopped.wait_for(l, std::chrono::milliseconds(50), [this] { return stopping; })) return;
        l.unlock();
        heard = pub.Publish("vrs/resp", frame);
      }
    }
  }

  Resp sub, pub;
  const std::string capture;
  std::thread reader;
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> requests;  // guarded by mu
  std::set<std::string> answered;                            // guarded by mu
  bool stopping = false;                                     // guarded by mu
  std::condition_variable stopped;
};

class ServingRovers : public quorin_testing::QuorinHost {};

TEST_F(ServingRovers, RoversOfOneCellShareOneVrsRequestAndGetMsm4) {
  QUORIN_TEST_ENV_OR_SKIP(redis, "QUORIN_TEST_REDIS");
  FakeVrs vrs(redis);
  const std::string prefix = "serving-" + std::to_string(getpid()) + ":";
  Resp admin(redis);
  std::vector<std::string> r;
  ASSERT_TRUE(admin.Command({"HSET", prefix + "alice", "info", R"({"fpass":"pw","fstate":1,"fmaxonline":2})"}) &&
              admin.Reply(r));
  const std::string transports = std::string("req.conntype=redis&req.connstr=") + redis +
                                 "&req.topic=vrs/req&resp.conntype=redis&resp.connstr=" + redis + "&resp.topic=vrs/resp";
  writeList(R"([{"id":"auth","type":"corsauth.redis","conf":{"redisConf":"addr=)" + std::string(redis) +
            R"(","redisKeyPrefix":")" + prefix + R"("}},)"
            R"({"id":"aio","type":"plgs.aio.caster","conf":{"addr":"127.0.0.1:0","auth":"auth",)"
            R"("decodeLvl":2,"cellConfig":"type=vek&km=5","bypass":[{"id":"vrs","default":true,"list":[)"
            R"({"id":"v1","connstr":"conntype=vekvrs&topic={{blh}}&startvrsid=120000&)" + transports + R"("}]}]}}])");
  start();
  const int caster = awaitPort(quorin_testing::kCasterListens);
  ASSERT_TRUE(eventually([&] { return NtripPeer(caster).connected; })) << output();

  // alice:pw, and alice with a wrong password.
  const std::string head = "GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP rover\r\nAuthorization: Basic YWxpY2U6cHc=\r\n\r\n";
  {
    NtripPeer wrong(caster);
    ASSERT_TRUE(wrong.Send("GET /MP1 HTTP/1.0\r\nAuthorization: Basic YWxpY2U6eHg=\r\n\r\n"));
    EXPECT_EQ(wrong.Recv(100), "HTTP/1.0 401 Unauthorized\r\n\r\n");
  }
  auto a = std::make_unique<NtripPeer>(caster);
  auto b = std::make_unique<NtripPeer>(caster);
  ASSERT_TRUE(a->Send(head) && b->Send(head));
  ASSERT_EQ(a->Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_EQ(b->Recv(14), "ICY 200 OK\r\n\r\n");
  ASSERT_TRUE(a->Send(gga("GPGGA,010918.00,3030.0000,N,11424.0000,E,1,12,0.9,20.0,M,0,M,1.0,0129")));
  ASSERT_TRUE(b->Send(gga("GPGGA,010918.00,3030.0300,N,11424.0300,E,1,12,0.9,20.0,M,0,M,1.0,0129")));

  for (NtripPeer* rover : {a.get(), b.get()}) {
    std::vector<std::pair<int, int>> frames;
    ASSERT_TRUE(readToStationObservation(rover->fd, frames)) << "the data stopped or a frame had a bad CRC";
    // Observations that come before the first station message carry id 0;
    // from it on they carry the id computed from the station's position.
    int station = -1, msm4 = 0;
    for (const auto& [msg, sta] : frames) {
      if (msg >= 1070 && msg < 1230) {
        EXPECT_EQ(msg % 10, 4) << msg;
        EXPECT_EQ(sta, std::max(station, 0)) << msg;
        msm4++;
      } else {
        EXPECT_TRUE(msg == 1005 || msg == 1033) << msg;
        if (msg == 1005) station = sta;
      }
    }
    // The capture's station lies at 52.7044 N, 19.5726 E, 153.8 m:
    // 360 * 19.5726 + 360 * 52.7044 + 153 (each truncated) = 26172, mod 4096.
    EXPECT_EQ(station, 1596);
    EXPECT_GT(msm4, 0);
  }
  // One point for both rovers (same cell and height): every request so
  // far names 120001.
  const auto asked = vrs.Requests();
  ASSERT_FALSE(asked.empty());
  for (const auto& [id, flag] : asked) EXPECT_EQ(id, "120001");

  a.reset();
  b.reset();
  ASSERT_TRUE(eventually([&] {
    auto req = vrs.Requests();
    return !req.empty() && req.back() == std::make_pair(std::string("120001"), std::string("1"));
  })) << output();
  // Both logged out: no session of alice is left in Redis.
  EXPECT_TRUE(eventually([&] {
    return admin.Command({"EXISTS", prefix + "alice-session"}) && admin.Reply(r) && r == std::vector<std::string>{"0"};
  }));
  ASSERT_TRUE(admin.Command({"DEL", prefix + "alice"}) && admin.Reply(r));

  EXPECT_EQ(signalAndWait(SIGINT), 0) << output();
}

}  // namespace
