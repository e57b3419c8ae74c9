// The raw TCP server's memory from outside: peers that never read make
// their send queues grow to the limit and are cut; once they and the
// source have gone, the process is to be back near its size before.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "listener_testing.h"

namespace {

using quorin_testing::httpDo;

class TcpSvrMemory : public quorin_testing::ListenerHost {
 protected:
  void SetUp() override {
    ListenerHost::SetUp();
    writeList("[]");
  }

  // Sends to the port at about bytesPerSec until stop is set, dialing
  // again when cut: on a loaded machine the relay behind it may fall
  // behind and drop the stream.
  static void pace(int toPort, double bytesPerSec, const std::atomic<bool>& stop) {
    const std::string chunk(16384, 'r');
    const auto begin = std::chrono::steady_clock::now();
    double sent = 0;
    int fd = -1;
    while (!stop.load()) {
      const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
      if (fd < 0) fd = quorin_testing::dialLoopback(toPort);
      if (fd < 0 || sent > bytesPerSec * spent.count()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the pace, not a wait for an event
        continue;
      }
      if (!quorin_testing::sendAll(fd, chunk.data(), chunk.size())) {
        close(fd);
        fd = -1;
        continue;
      }
      sent += static_cast<double>(chunk.size());
    }
    if (fd >= 0) close(fd);
  }
};

// RSS says nothing about the heap under AddressSanitizer, whose allocator
// keeps freed memory in quarantine: this one runs in plain builds.
TEST_F(TcpSvrMemory, RssReturnsNearItsStartAfterSlowPeersLeave) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "RSS under a sanitizer is the sanitizer's";
#endif
  constexpr int kPeers = 30;
  constexpr long kSlackKiB = 5 * 1024;
  start();
  const int out = addListener(
      R"({"id":"out","type":"net.tcpsvr","conf":{"addr":"127.0.0.1:0","sending-max-cache":10485760}})");
  ASSERT_NE(out, 0);
  const int in = addListener(R"({"id":"in","type":"net.tcpsvr","conf":{"addr":"127.0.0.1:0","output":"out"}})");
  ASSERT_NE(in, 0);

  // Once through every path with peers that read, so that the start is
  // taken with the threads and their heaps in use.
  {
    std::vector<int> readers;
    for (int i = 0; i < kPeers; i++) readers.push_back(quorin_testing::dialLoopback(out));
    ASSERT_TRUE(eventually([&] { return online("out") == kPeers; }));
    std::atomic<bool> stop{false};
    std::atomic<int64_t> got{0};
    std::vector<std::thread> drains;
    for (int fd : readers) {
      drains.emplace_back([fd, &got] {
        char buf[65536];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got += n;
      });
    }
    std::thread source([&] { pace(in, 1e6, stop); });
    EXPECT_TRUE(eventually([&] { return got.load() >= int64_t{kPeers} * 512 * 1024; }));
    stop = true;
    source.join();
    for (int fd : readers) shutdown(fd, SHUT_RDWR);
    for (auto& t : drains) t.join();
    for (int fd : readers) close(fd);
    ASSERT_TRUE(eventually([&] { return online("out") == 0; }));
  }
  const long baseline = rssKiB();
  ASSERT_GT(baseline, 0);

  // Peers that never read: each queue fills to its limit and is cut.
  std::vector<int> slow;
  for (int i = 0; i < kPeers; i++) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(out));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    slow.push_back(fd);
  }
  ASSERT_TRUE(eventually([&] { return online("out") == kPeers; }));
  long peak = 0;
  {
    std::atomic<bool> stop{false};
    std::thread source([&] { pace(in, 3e6, stop); });
    EXPECT_TRUE(eventually([&] {
      peak = std::max(peak, rssKiB());
      return online("out") == 0;
    }));
    stop = true;
    source.join();
  }
  for (int fd : slow) close(fd);
  EXPECT_GT(peak, baseline + 100 * 1024) << "the queues did not fill";
  long now = 0;
  EXPECT_TRUE(eventually([&] { return (now = rssKiB()) <= baseline + kSlackKiB; }))
      << "start " << baseline << " KiB, peak " << peak << " KiB, now " << now << " KiB";
}

}  // namespace
