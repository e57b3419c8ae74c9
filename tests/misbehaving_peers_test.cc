// Every plugin type that dials out, against peers that misbehave: the
// process stays up, dials each peer a few times in 10 s at most (never in
// a loop), and its other plugins and the control port go on answering.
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
};

std::string redisCopy() {
  return R"({"id":"ID","type":"plgs.spcpy","conf":{"subconf":"conntype=redis&connstr=ADDR&topic=a",)"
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

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size())) {
    text.replace(p, what.size(), with);
  }
  return text;
}

class MisbehavingPeers : public quorin_testing::QuorinHost {};

TEST_F(MisbehavingPeers, EveryClientDialsAFewTimesAndTheProcessGoesOn) {
  const std::string tcp = R"({"id":"ID","type":"net.tcpclt.raw","conf":{"remoteaddr":"ADDR"}})";
  const std::string ws = R"({"id":"ID","type":"net.wsclt.ex","conf":{"url":"ws://ADDR/ws"}})";
  const Row rows[] = {
      {"net.tcpclt.raw", Misbehaviour::kAcceptAndClose, "", tcp, 6},
      {"net.tcpclt.raw", Misbehaviour::kSilent, "", tcp, 1},
      {"net.wsclt.ex", Misbehaviour::kAcceptAndClose, "", ws, 6},
      {"net.wsclt.ex", Misbehaviour::kGarbage, "", ws, 6},
      {"sp.redis", Misbehaviour::kAcceptAndClose, "", redisCopy(), 6},
      {"sp.redis", Misbehaviour::kGarbage, "", redisCopy(), 6},
      {"sp.redis", Misbehaviour::kAnswerThenClose, kSubscribed, redisCopy(), 6},
      {"sp.ntripclient", Misbehaviour::kAcceptAndClose, "", ntripCopy(), 6},
      {"sp.ntripclient", Misbehaviour::kAnswerThenClose, "ICY 200 OK\r\n\r\n", ntripCopy(), 6},
      {"sp.tcpclient", Misbehaviour::kAcceptAndClose, "", tcpCopy(), 6},
  };
  MisbehavingPeer sink(Misbehaviour::kSilent);
  std::vector<std::unique_ptr<MisbehavingPeer>> peers;
  std::string list = "[";
  for (size_t i = 0; i < std::size(rows); i++) {
    peers.push_back(std::make_unique<MisbehavingPeer>(rows[i].how, rows[i].reply));
    std::string p = replaced(rows[i].plugin, "ADDR", peers.back()->Addr());
    p = replaced(replaced(p, "SINK", sink.Addr()), "\"ID\"", "\"p" + std::to_string(i) + "\"");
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
  EXPECT_EQ(httpDo(port, "GET", "/plug/status").status, 200);
  EXPECT_EQ(signalAndWait(SIGTERM), 0) << "the process lived through it and ends cleanly";
}

}  // namespace
