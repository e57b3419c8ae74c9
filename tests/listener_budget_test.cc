// The process's connection budget from outside: quorin under an open-file
// limit of 1,000 (room for 900 accepted connections), its listeners filled
// by idle peers or by rovers with valid logins, while the control port, a
// rover and a station on a caster and a listener made afterwards are to
// be served beside them.
#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "listener_testing.h"
#include "ntrip_peer.h"

namespace {

using quorin_testing::httpDo;
using quorin_testing::NtripPeer;

constexpr const char* kICY = "ICY 200 OK\r\n\r\n";
constexpr const char* kBusy = "HTTP/1.0 503 Service Unavailable\r\n\r\n";

// Casters of one address share a listener: each its own port (0: any).
std::string casterDef(const std::string& id, int port = 0) {
  return R"({"id":")" + id + R"(","type":"caster","conf":{"addr":"127.0.0.1:)" + std::to_string(port) + R"(",)"
         R"("ntripServerAuth":"stationpw","ntripClientAuth":"gw:gwpw"}})";
}

std::string tcpsvrDef(const std::string& id) {
  return R"({"id":")" + id + R"(","type":"net.tcpsvr","conf":{"addr":"127.0.0.1:0"}})";
}

// The caster's answer to a head, read whole.
std::string login(NtripPeer& p, const std::string& head, size_t n) {
  if (!p.connected || !p.Send(head)) return "";
  return p.Recv(n);
}

std::string stationHead(const std::string& mp) { return "SOURCE stationpw /" + mp + "\r\nSource-Agent: t\r\n\r\n"; }
// "gw:gwpw"
std::string roverHead(const std::string& mp) {
  return "GET /" + mp + " HTTP/1.0\r\nAuthorization: Basic Z3c6Z3dwdw==\r\n\r\n";
}

// Whether the process has ended the connection (nothing is ever sent to
// an idle peer of a TCP server).
bool ended(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

class ListenerBudget : public quorin_testing::ListenerHost {
 protected:
  void SetUp() override {
    ListenerHost::SetUp();
    writeList("[]");
    fileLimit = 1000;
  }
  void TearDown() override {
    held.clear();
    for (int fd : idle) close(fd);
    ListenerHost::TearDown();
  }

  // n idle peers on a TCP server, once each is held or ended.
  void fillIdle(const std::string& id, int listenPort, int n) {
    std::vector<int> mine;
    for (int i = 0; i < n; i++) mine.push_back(quorin_testing::dialLoopback(listenPort));
    EXPECT_TRUE(eventually([&] {
      int gone = 0;
      for (int fd : mine) gone += fd < 0 || ended(fd) ? 1 : 0;
      return gone + online(id) == n;
    })) << id;
    idle.insert(idle.end(), mine.begin(), mine.end());
  }

  // A station on mp and n rovers of it, until the caster turns them away
  // with its answer: the rovers that got in.
  int fillRovers(int casterPort, const std::string& mp, int n) {
    auto station = std::make_unique<NtripPeer>(casterPort);
    EXPECT_EQ(login(*station, stationHead(mp), 14), kICY) << mp;
    held.push_back(std::move(station));
    int in = 0;
    bool refused = false;
    for (int i = 0; i < n && !refused; i++) {
      auto rover = std::make_unique<NtripPeer>(casterPort);
      const std::string got = login(*rover, roverHead(mp), 14);
      if (got == kICY) {
        in++;
        held.push_back(std::move(rover));
      } else {
        EXPECT_EQ(got + login(*rover, "", 100), kBusy) << "turned away with an answer";
        refused = true;
      }
    }
    EXPECT_TRUE(refused) << mp << ": " << in << " rovers in";
    return in;
  }

  // What must work beside full listeners.
  void expectServedBeside(int freeCaster, const std::string& mp) {
    EXPECT_EQ(httpDo(port, "GET", "/plug/status").status, 200) << "the control port answers";
    NtripPeer station(freeCaster), rover(freeCaster);
    ASSERT_EQ(login(station, stationHead(mp), 14), kICY) << "a station is accepted";
    ASSERT_EQ(login(rover, roverHead(mp), 14), kICY) << "a rover is accepted";
    const std::string frames = quorin_testing::stationCapture().substr(0, 4000);
    std::string got;
    // The rover joins the stream a moment after its answer: the station
    // sends until it reads.
    EXPECT_TRUE(eventually([&] {
      if (!station.Send(frames)) return false;
      pollfd p{rover.fd, POLLIN, 0};
      return poll(&p, 1, 100) > 0 && !(got = rover.Recv(1)).empty();
    })) << "the rover gets data";
    const int later = addListener(tcpsvrDef("later"));
    ASSERT_NE(later, 0);
    const int fd = quorin_testing::dialLoopback(later);
    EXPECT_TRUE(eventually([&] { return online("later") == 1; })) << "a listener made afterwards takes peers";
    close(fd);
  }

  std::vector<int> idle;
  std::vector<std::unique_ptr<NtripPeer>> held;
};

TEST_F(ListenerBudget, FullTcpServersLeaveTheControlPortACasterAndANewListenerServed) {
  struct Row {
    const char* name;
    int servers;
    int peersEach;
  } rows[] = {{"two full", 2, 600}, {"three full", 3, 500}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start();
    ASSERT_FALSE(HasFatalFailure());
    const int caster = addListener(casterDef("free"));
    ASSERT_NE(caster, 0);
    std::vector<std::pair<std::string, int>> servers;
    for (int i = 0; i < row.servers; i++) {
      const std::string id = "full" + std::to_string(i);
      servers.emplace_back(id, addListener(tcpsvrDef(id)));
      ASSERT_NE(servers.back().second, 0);
    }
    for (const auto& [id, p] : servers) fillIdle(id, p, row.peersEach);
    for (const auto& [id, p] : servers) EXPECT_GT(online(id), 0) << id;
    expectServedBeside(caster, "MP");
    for (int fd : idle) close(fd);
    idle.clear();
    EXPECT_EQ(signalAndAwait(SIGTERM), 0);
  }
}

// Two casters full of rovers with valid logins: a station still gets into
// each, the control port answers and a third caster serves.
TEST_F(ListenerBudget, RoversFillingTheirCastersLeaveStationsAndTheRestServed) {
  start();
  ASSERT_FALSE(HasFatalFailure());
  quorin_testing::HeldPort heldA, heldB;
  ASSERT_TRUE(heldA.port() != 0 && heldB.port() != 0);
  const int a = addListener(casterDef("a", heldA.port())), b = addListener(casterDef("b", heldB.port()));
  const int free = addListener(casterDef("free"));
  ASSERT_TRUE(a != 0 && b != 0 && free != 0);
  for (int full : {a, b}) EXPECT_GT(fillRovers(full, "R", 500), 0);
  for (int full : {a, b}) {
    NtripPeer station(full);
    EXPECT_EQ(login(station, stationHead("S"), 14), kICY) << "stations keep their part";
  }
  expectServedBeside(free, "MP");
}

}  // namespace
