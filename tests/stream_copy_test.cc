// The stream copy plugin in a whole process: a peer listening on loopback
// feeds "plgs.spcpy" through a TCP client node, whose copies reach every
// client of a TCP server node; the peer restarts and is dialled again.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;

// A loopback listener that a restarted peer may bind again: every socket
// of the port carries SO_REUSEADDR. Not inherited by quorin, which would
// keep it listening. Accepts give up after 30 s.
int listenOn(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t localPort(int fd) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  return ntohs(a.sin_port);
}

int connectTo(int port) {
  int fd = quorin_testing::dialLoopback(port);
  if (fd < 0) return -1;
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

bool sendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// What one client of the copy received: its count and FNV-1a hash, and
// the text after the first `mark` bytes.
struct Received {
  std::atomic<uint64_t> n{0};
  uint64_t hash = 14695981039346656037ull;
  std::string tail;
};

void readInto(int fd, size_t mark, Received& r) {
  std::vector<char> buf(64 << 10);
  for (;;) {
    ssize_t got = recv(fd, buf.data(), buf.size(), 0);
    if (got <= 0) return;
    const uint64_t at = r.n.load();
    for (ssize_t i = 0; i < got; i++) {
      if (at + static_cast<uint64_t>(i) < mark) {
        r.hash = (r.hash ^ static_cast<uint8_t>(buf[i])) * 1099511628211ull;
      } else {
        r.tail.push_back(buf[i]);
      }
    }
    r.n.fetch_add(static_cast<uint64_t>(got));
  }
}

// Clients of the copy, each read on a thread of its own until its
// connection ends; the destructor ends and joins them.
struct Readers {
  Readers(int port, size_t mark) {
    for (size_t i = 0; i < std::size(got); i++) {
      fds.push_back(connectTo(port));
      EXPECT_GE(fds.back(), 0);
    }
    for (size_t i = 0; i < fds.size(); i++) threads.emplace_back([this, i, mark] { readInto(fds[i], mark, got[i]); });
  }
  ~Readers() {
    for (int fd : fds) shutdown(fd, SHUT_RDWR);
    for (auto& t : threads) t.join();
    for (int fd : fds) close(fd);
  }
  // Ends the reading threads (after the peer closed) and keeps the results.
  void Join() {
    for (auto& t : threads) t.join();
    threads.clear();
  }
  bool AllAtLeast(uint64_t n) const { return got[0].n.load() >= n && got[1].n.load() >= n; }

  Received got[2];
  std::vector<int> fds;
  std::vector<std::thread> threads;
};

class StreamCopyProcess : public quorin_testing::QuorinHost {
 protected:
  void SetUp() override {
    QuorinHost::SetUp();
    // Held below the ephemeral range: the peer comes back on it.
    p1 = static_cast<uint16_t>(held.port());
    peer = listenOn(p1);
    ASSERT_GE(peer, 0);
  }
  void TearDown() override {
    QuorinHost::TearDown();
    if (peer >= 0) close(peer);
  }
  std::string status(const std::string& id) { return httpDo(port, "GET", "/plug/" + id + "/status?type=99&json=1").body; }

  // The port the copy's server listens on, from its status page ("pub").
  int listenPort(const std::string& id) {
    const std::string st = status(id);
    const size_t at = st.find("listen=127.0.0.1:");
    return at == std::string::npos ? 0 : std::atoi(st.c_str() + at + 17);
  }

  int peer = -1;
  quorin_testing::HeldPort held;
  uint16_t p1 = 0;
};

TEST_F(StreamCopyProcess, PeerBytesReachTwoClientsWholeAndInOrderAndARestartedPeerIsDialledAgain) {
  const std::string src = "127.0.0.1:" + std::to_string(p1);
  // "tcpclt" with the same settings is the same node: one connection. The
  // server takes a free port, read back from the status page.
  writeList(R"([{"id":"cpy1","type":"plgs.spcpy","conf":{"subconf":"conntype=tcpclient&addr=)" + src +
            R"(&reconnectMinInterval=1s","pubconf":"conntype=tcpserver&addr=127.0.0.1:0"}},)" +
            R"({"id":"ex1","type":"plgs.spex","conf":{"connconf":"conntype=tcpclt&addr=)" + src +
            R"(&reconnectMinInterval=1s"}}])");
  start();
  int from = accept(peer, nullptr, nullptr);
  ASSERT_GE(from, 0) << output();
  ASSERT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/ex1/status?type=99&json=1").status == 200; }));
  constexpr size_t kTotal = 10 << 20;
  constexpr size_t kWindow = 512 << 10;
  ASSERT_TRUE(eventually([&] { return listenPort("cpy1") > 0; })) << status("cpy1");
  Readers clients(listenPort("cpy1"), kTotal);
  ASSERT_TRUE(eventually([&] { return status("cpy1").find("online=2") != std::string::npos; })) << status("cpy1");
  const std::string st = status("cpy1");
  EXPECT_NE(st.find("\"sub\":\"addr=" + src + "&recvtimeout=0s&reconnectMinInterval=1s&msg=\""), std::string::npos)
      << st;
  EXPECT_NE(st.find("\"pub\":\"network=tcp4&addr=127.0.0.1:0&listen=127.0.0.1:"), std::string::npos) << st;

  uint64_t hash = 14695981039346656037ull;
  uint64_t x = 88172645463325252ull;
  std::vector<char> block(kWindow);
  for (size_t sent = 0; sent < kTotal; sent += kWindow) {
    for (char& c : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = static_cast<char>(x);
      hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    }
    ASSERT_TRUE(sendAll(from, block.data(), block.size()));
    // One window at a time: the clients never fall far behind.
    ASSERT_TRUE(eventually([&] { return clients.AllAtLeast(sent + kWindow); }))
        << clients.got[0].n.load() << " " << clients.got[1].n.load();
  }

  // The peer goes away and comes back on its port.
  close(peer);
  close(from);
  peer = -1;
  ASSERT_TRUE(eventually([&] { return status("cpy1").find("msg=EOF") != std::string::npos ||
                                      status("cpy1").find("connection refused") != std::string::npos; }))
      << status("cpy1");
  peer = listenOn(p1);
  ASSERT_GE(peer, 0);
  from = accept(peer, nullptr, nullptr);
  ASSERT_GE(from, 0) << status("cpy1");
  ASSERT_TRUE(sendAll(from, "again", 5));
  ASSERT_TRUE(eventually([&] { return clients.AllAtLeast(kTotal + 5); }));
  // Only the one node dialled: nothing else waits at the peer.
  pollfd pending{peer, POLLIN, 0};
  EXPECT_EQ(poll(&pending, 1, 0), 0);

  const int exitStatus = signalAndWait(SIGINT);
  clients.Join();
  for (const Received& r : clients.got) {
    EXPECT_EQ(r.n.load(), kTotal + 5);
    EXPECT_EQ(r.hash, hash);
    EXPECT_EQ(r.tail, "again");
  }
  EXPECT_EQ(exitStatus, 0) << output();
  close(from);
}

TEST_F(StreamCopyProcess, UnregisteredConntypeIsRefusedAtLoad) {
  writeList("[]");
  start();
  auto r = httpDo(port, "POST", "/sys/cmd",
                  R"({"id":"cpy2","type":"plgs.spcpy","conf":{"subconf":"conntype=nosuch&addr=127.0.0.1:1"}})");
  EXPECT_NE(r.body.find(R"("code":-1)"), std::string::npos) << r.body;
  // The text after it comes \u-escaped.
  EXPECT_NE(r.body.find("subconf:[sp.nosuch]"), std::string::npos) << r.body;
  EXPECT_NE(status("cpy2").find("conntype=nosuch"), std::string::npos) << status("cpy2");
}

// A copy toward a Kafka broker that refuses: the page answers from memory
// and says why, and the log tells each cause once, however many sends fail.
TEST_F(StreamCopyProcess, KafkaCopyTowardARefusingBrokerSaysWhyOnItsPageAndOnceInTheLog) {
  // Bound and never listening: connections to it are refused.
  const int refusing = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(refusing, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string broker = "127.0.0.1:" + std::to_string(localPort(refusing));
  writeList(R"([{"id":"kfk","type":"plgs.spcpy","conf":{"subconf":"conntype=tcpserver&addr=127.0.0.1:0",)"
            R"("pubconf":"conntype=kafka&addr=)" + broker + R"("}}])");
  start();
  ASSERT_TRUE(eventually([&] { return listenPort("kfk") > 0; })) << status("kfk");
  const int feeder = connectTo(listenPort("kfk"));
  ASSERT_GE(feeder, 0);
  int sent = 0;
  ASSERT_TRUE(eventually([&] {
    sendAll(feeder, "line\n", 5);
    sent++;
    const std::string st = status("kfk");
    return st.find(", fail:") != std::string::npos && (st.find("brokers are down") != std::string::npos ||
                                                       st.find("Connection refused") != std::string::npos);
  })) << status("kfk");
  ASSERT_TRUE(eventually([&] { return output().find("[kafka " + broker + "]生产者连接异常:") != std::string::npos; }))
      << output();
  const std::string out = output();
  size_t lines = 0;
  for (size_t at = out.find("]生产者连接异常:"); at != std::string::npos; at = out.find("]生产者连接异常:", at + 1)) {
    lines++;
  }
  EXPECT_EQ(lines, 1u) << sent << " lines sent\n" << out;
  close(feeder);
  close(refusing);
}

}  // namespace
