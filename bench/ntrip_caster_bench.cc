#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "corekit/strmap.h"
#include "vek-plugs/sp/ntripcaster/relay_runner.h"
#include "vek-plugs/sp/ntripcaster/request_head.h"

namespace {

// A rover's head through the byte detector and the parser.
void BM_NtripRequestHead(benchmark::State& state) {
  const std::string head =
      "GET /RTCM32_GGB HTTP/1.0\r\nHost: caster.example:2101\r\nNtrip-Version: Ntrip/1.0\r\n"
      "User-Agent: NTRIP RoverApp/2.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\nConnection: close\r\n\r\n";
  for (auto _ : state) {
    ntripcaster::NtripHeadDecoder dec;
    ntripcaster::NtripDecodeStep st = ntripcaster::kNeedMore;
    for (char c : head) st = dec.InputByte(static_cast<uint8_t>(c));
    ntripcaster::NtripRequestHead h;
    benchmark::DoNotOptimize(st == ntripcaster::kHeadDone && h.ParseText(dec.Bytes()));
    benchmark::DoNotOptimize(h.ExtractBasicAuth());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}
BENCHMARK(BM_NtripRequestHead);

int dialLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A login written and its 14-byte "ICY 200 OK" read; false otherwise.
bool login(int fd, const std::string& head) {
  char reply[14];
  return ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size()) &&
         ::recv(fd, reply, sizeof reply, MSG_WAITALL) == 14;
}

// Logged-in rovers of one mount point, drained by one epoll thread that
// keeps the least any of them got.
class Rovers {
 public:
  Rovers(uint16_t port, int n) : got(n), ep(::epoll_create1(0)) {
    for (int i = 0; i < n; i++) {
      const int fd = dialLoopback(port);
      if (fd < 0 || !login(fd, "GET /MP HTTP/1.0\r\n\r\n")) break;
      epoll_event ev{EPOLLIN, {.u32 = static_cast<uint32_t>(fds.size())}};
      ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
      fds.push_back(fd);
    }
    reader = std::jthread([this](std::stop_token st) {
      std::vector<char> buf(128 << 10);
      epoll_event evs[256];
      while (!st.stop_requested()) {
        const int n = ::epoll_wait(ep, evs, 256, 20);
        for (int i = 0; i < n; i++) {
          const ssize_t r = ::recv(fds[evs[i].data.u32], buf.data(), buf.size(), MSG_DONTWAIT);
          if (r > 0) got[evs[i].data.u32] += static_cast<uint64_t>(r);
        }
        uint64_t least = UINT64_MAX;
        for (uint64_t g : got) least = std::min(least, g);
        slowest.store(least);
      }
    });
  }
  ~Rovers() {
    reader.request_stop();
    reader.join();
    for (int fd : fds) ::close(fd);
    ::close(ep);
  }
  size_t Count() const { return fds.size(); }
  uint64_t Slowest() const { return slowest.load(); }

 private:
  std::vector<uint64_t> got;  // reader thread only
  std::vector<int> fds;
  const int ep;
  std::atomic<uint64_t> slowest{0};
  std::jthread reader;
};

// A relay runner on a free loopback port, run until the end of its scope.
struct Relay {
  Relay() : runner(std::make_shared<ntripcaster::NtripCasterRunner>(corekit::StrMap{{"addr", "127.0.0.1:0"}},
                                                                     stop.get_token())),
            run([this] { runner->Run(); }) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (runner->ListenAddr().empty() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string addr = runner->ListenAddr();
    port = static_cast<uint16_t>(addr.empty() ? 0 : std::stoi(addr.substr(addr.rfind(':') + 1)));
  }
  ~Relay() {
    stop.request_stop();
    run.join();
  }
  std::stop_source stop;
  std::shared_ptr<ntripcaster::NtripCasterRunner> runner;
  std::thread run;
  uint16_t port = 0;
};

// One source relayed by the relay runner to range(0) rovers of its mount
// point, 4 KiB blocks, each iteration 1 MiB from the source that every
// rover has read before the next. Bytes/s counts what the rovers together
// got.
void BM_CasterRelayFanout(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr size_t kPerIteration = 1 << 20;
  Relay relay;
  const uint16_t port = relay.port;
  {
    auto rovers = std::make_unique<Rovers>(port, n);
    const int source = dialLoopback(port);
    if (rovers->Count() != static_cast<size_t>(n) || source < 0 || !login(source, "SOURCE  /MP\r\n\r\n")) {
      state.SkipWithError("caster not reachable");
    } else {
      const std::string block(4096, 'r');
      uint64_t sent = 0;
      // The source stays within 256 KiB of the slowest rover: nobody is
      // cut off as a slow consumer. false once a rover fell silent.
      auto catchUp = [&](uint64_t ahead) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sent - rovers->Slowest() > ahead) {
          if (std::chrono::steady_clock::now() > limit) return false;
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return true;
      };
      for (auto _ : state) {
        for (size_t i = 0; i < kPerIteration; i += block.size()) {
          if (!catchUp(256 << 10)) break;
          ::send(source, block.data(), block.size(), MSG_NOSIGNAL);
          sent += block.size();
        }
        if (!catchUp(0)) {
          state.SkipWithError("a rover stopped getting the stream");
          break;
        }
      }
      state.SetBytesProcessed(static_cast<int64_t>(sent) * n);
    }
    if (source >= 0) ::close(source);
  }
}
BENCHMARK(BM_CasterRelayFanout)->Arg(1)->Arg(64)->Arg(512)->UseRealTime()->Unit(benchmark::kMillisecond);

// A source-table request right after a burst of range(0) connections
// that close at once (the burst comes from 16 threads): the time is that
// of the request alone, the burst's accepts still waiting in the backlog.
void BM_CasterTableAfterBurst(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Relay relay;
  const uint16_t port = relay.port;
  const std::string head = "GET / HTTP/1.0\r\n\r\n";
  for (auto _ : state) {
    std::vector<std::thread> burst;
    for (int t = 0; t < 16; t++) {
      burst.emplace_back([&] {
        for (int i = 0; i < n / 16; i++) {
          const int fd = dialLoopback(port);
          if (fd >= 0) ::close(fd);
        }
      });
    }
    for (auto& t : burst) t.join();
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = dialLoopback(port);
    char buf[4096];
    bool answered = fd >= 0 && ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    while (answered && ::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    if (fd >= 0) ::close(fd);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!answered) {
      state.SkipWithError("caster not reachable");
      break;
    }
  }
}
BENCHMARK(BM_CasterTableAfterBurst)->Arg(2000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
