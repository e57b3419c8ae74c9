// Every plugin type that dials out, against peers that misbehave: the
// process stays up, dials each peer a few times in 10 s at most (never in
// a loop), shows the failure on the plugin's page, and its other plugins
// and the control port go on answering.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "misbehaving_peer.h"
#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;
using quorin_testing::Misbehaviour;
using quorin_testing::MisbehavingPeer;

// The subscription's own command answered, as a Redis server would.
constexpr const char* kSubscribed = "*3\r\n$10\r\npsubscribe\r\n$1\r\na\r\n:1\r\n";

struct Row {
  const char* type;
  Misbehaviour how;
  std::string reply;
  // The plugin definition; "ADDR" becomes the peer's address, "SINK" that
  // of a silent peer for what a copier would write.
  std::string plugin;
  int maxDials;  // in 10 s
  // On the plugin's status page (kStatusPage) once the peer misbehaved;
  // "" when there is no failure to show.
  std::string shown;
};

constexpr const char* kStatusPage = "/plug/ID/status?type=99&json=1";

std::string redisCopy() {
  return R"({"id":"ID","type":"plgs.spcpy","conf":{"subconf":"conntype=redis&connstr=ADDR&topic=a",)"
         R"("pubconf":"conntype=redis&connstr=SINK&topic=out"}})";
}

// Publishes what a peer trickles ("SOURCE", ten blocks a second) to the
// peer under test as to a Redis: each block a command.
std::string redisPublish() {
  return R"({"id":"ID","type":"plgs.spcpy","conf":{"subconf":"conntype=tcpclient&addr=SOURCE&reconnectMinInterval=1s",)"
         R"("pubconf":"conntype=redis&connstr=ADDR&topic=out"}})";
}

std::string mqttCopy() {
  return R"({"id":"ID","type":"plgs.spcpy","conf":{"subconf":"conntype=mqttv3&connstr=ADDR&topic=in",)"
         R"("pubconf":"conntype=redis&connstr=SINK&topic=out"}})";
}

std::string ntripCopy() {
  return R"({"id":"ID","type":"plgs.spcpy","conf":{"subconf":{"conntype":"ntripclient",)"
         R"("connstr":"ntrip://rover:pw@ADDR/MP","reconnectMinInterval":"1s"},)"
         R"("pubconf":"conntype=redis&connstr=SINK&topic=out"}})";
}

std::string tcpCopy() {
  return R"({"id":"ID","type":"plgs.spcpy","conf":{"subconf":"conntype=tcpclient&addr=ADDR&reconnectMinInterval=1s",)"
         R"("pubconf":"conntype=redis&connstr=SINK&topic=out"}})";
}

class MisbehavingPeers : public quorin_testing::QuorinHost {};

TEST_F(MisbehavingPeers, EveryClientDialsAFewTimesAndTheProcessGoesOn) {
  const std::string tcp = R"({"id":"ID","type":"net.tcpclt.raw","conf":{"remoteaddr":"ADDR"}})";
  const std::string ws = R"({"id":"ID","type":"net.wsclt.ex","conf":{"url":"ws://ADDR/ws"}})";
  const Row rows[] = {
      {"net.tcpclt.raw", Misbehaviour::kAcceptAndClose, "", tcp, 6, "End of file"},
      {"net.tcpclt.raw", Misbehaviour::kSilent, "", tcp, 1, ""},
      {"net.wsclt.ex", Misbehaviour::kAcceptAndClose, "", ws, 6, "连接服务器(ws://"},
      {"net.wsclt.ex", Misbehaviour::kGarbage, "", ws, 6, "连接服务器(ws://"},
      {"sp.redis", Misbehaviour::kAcceptAndClose, "", redisCopy(), 6, "订阅连接断开"},
      {"sp.redis", Misbehaviour::kGarbage, "", redisCopy(), 6, "protocol error"},
      {"sp.redis", Misbehaviour::kAnswerThenClose, kSubscribed, redisCopy(), 6, "订阅连接断开"},
      // Its subscription and its command pool each pace their own dials
      // (6 to 9 seen here; one per block, about 100, without the policy).
      {"sp.redis publishing", Misbehaviour::kAcceptAndClose, "", redisPublish(), 10, ""},
      // A CONNACK refusing the login ("not authorised", 5).
      {"sp.mqttv3", Misbehaviour::kAnswerThenClose, std::string("\x20\x02\x00\x05", 4), mqttCopy(), 10,
       "CONNACK return code: 5"},
      {"sp.ntripclient", Misbehaviour::kAcceptAndClose, "", ntripCopy(), 6, "断线:"},
      {"sp.ntripclient", Misbehaviour::kAnswerThenClose, "ICY 200 OK\r\n\r\n", ntripCopy(), 6, "断线:"},
      {"sp.tcpclient", Misbehaviour::kAcceptAndClose, "", tcpCopy(), 6, "msg=EOF"},
  };
  MisbehavingPeer sink(Misbehaviour::kSilent), source(Misbehaviour::kTrickle, std::string(100000, 'x'));
  std::vector<std::unique_ptr<MisbehavingPeer>> peers;
  std::string list = "[";
  for (size_t i = 0; i < std::size(rows); i++) {
    peers.push_back(std::make_unique<MisbehavingPeer>(rows[i].how, rows[i].reply));
    std::string p = quorin_testing::ReplaceAll(rows[i].plugin, "ADDR", peers.back()->Addr());
    p = quorin_testing::ReplaceAll(quorin_testing::ReplaceAll(p, "SINK", sink.Addr()), "\"ID\"", "\"p" + std::to_string(i) + "\"");
    p = quorin_testing::ReplaceAll(p, "SOURCE", source.Addr());
    list += (i ? "," : "") + p;
  }
  writeList(list + "]");
  start();
  ASSERT_TRUE(eventually([&] {
    for (auto& p : peers) {
      if (p->Dials() == 0) return false;
    }
    return true;
  })) << output();
  std::vector<int> before;
  for (auto& p : peers) before.push_back(p->Dials());
  // The window of the count; the control port answers throughout.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_EQ(httpDo(port, "GET", "/echo").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  for (size_t i = 0; i < std::size(rows); i++) {
    SCOPED_TRACE(std::string(rows[i].type) + " " + quorin_testing::NameOf(rows[i].how));
    EXPECT_LE(peers[i]->Dials() - before[i], rows[i].maxDials);
  }
  // Each failure reaches its plugin's page, not only the log.
  for (size_t i = 0; i < std::size(rows); i++) {
    if (rows[i].shown.empty()) continue;
    SCOPED_TRACE(std::string(rows[i].type) + " " + quorin_testing::NameOf(rows[i].how));
    const std::string page = quorin_testing::ReplaceAll(kStatusPage, "ID", "p" + std::to_string(i));
    EXPECT_TRUE(eventually([&] { return httpDo(port, "GET", page).body.find(rows[i].shown) != std::string::npos; }))
        << httpDo(port, "GET", page).body;
  }
  EXPECT_EQ(httpDo(port, "GET", "/plug/status").status, 200);
  EXPECT_EQ(signalAndWait(SIGTERM), 0) << "the process lived through it and ends cleanly";
}

}  // namespace
