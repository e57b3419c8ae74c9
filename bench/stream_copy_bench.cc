/*
 * Measures how fast one loopback TCP stream is copied to many receivers, and what CPU time that
 * takes. The benchmark listens, the plugin dials in to fetch its source and opens a server of its
 * own, and the receivers connect to that server. Setup has to run in this order, because each step
 * needs the address or connection made by the one before. While sending, the main thread compares
 * its byte total with the receivers' atomic counters, both to limit its lead and to see when a
 * round has arrived.
 */
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/plug_create.h"
#include "vek-plugs/sp/plugin/plg_spcpy.h"
#include "vek-plugs/sp/tcpnode/register.h"

namespace {

// Connection i belongs to epoll set i % 4, so 100 receivers give each thread 25, and no connection
// is read by two threads.
constexpr int kReaderThreads = 4;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// Finds the port the kernel chose for a socket bound to port 0.
uint16_t PortOf(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

// The value of key in the node's status line "k=v&k=v".
std::string Field(const std::string& status, const std::string& key) {
  // The leading "&" keeps a key from matching the tail of a longer one. For "listen" the value
  // starts 8 characters on, past "&listen=". When no "&" follows, the count is huge and substr
  // stops at the end of the text.
  size_t p = status.find("&" + key + "=");
  if (p == std::string::npos) return "";
  p += key.size() + 2;
  return status.substr(p, status.find('&', p) - p);
}

double CpuSeconds() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The receivers: connections to the copy's server, read by a few epoll
// threads that count each connection's bytes.
class Receivers {
 public:
  // The counters get their final size here, since a vector of atomics cannot grow. The threads
  // start last because Read uses fds and epfds without a lock, so both must be complete. The
  // sockets do not block, so a connection may still be in progress when the constructor returns.
  Receivers(uint16_t port, int n) : counts(n) {
    for (int i = 0; i < kReaderThreads; i++) epfds.push_back(::epoll_create1(0));
    for (int i = 0; i < n; i++) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      const sockaddr_in sa = Loopback(port);
      ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
      fds.push_back(fd);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = static_cast<uint32_t>(i);
      ::epoll_ctl(epfds[i % kReaderThreads], EPOLL_CTL_ADD, fd, &ev);
    }
    for (int t = 0; t < kReaderThreads; t++) threads.emplace_back([this, t] { Read(epfds[t]); });
  }
  // The threads are joined before any descriptor is closed, as they may still be reading from it.
  // Each notices stop within about one 50 ms epoll timeout.
  ~Receivers() {
    stop = true;
    for (auto& th : threads) th.join();
    for (int fd : fds) ::close(fd);
    for (int fd : epfds) ::close(fd);
  }
  uint64_t Min() const {
    uint64_t m = UINT64_MAX;
    for (const auto& c : counts) m = std::min<uint64_t>(m, c.load());
    return m;
  }
  uint64_t Max() const {
    uint64_t m = 0;
    for (const auto& c : counts) m = std::max<uint64_t>(m, c.load());
    return m;
  }

 private:
  void Read(int ep) {
    std::vector<char> buf(256 << 10);
    epoll_event evs[64];
    while (!stop.load()) {
      int n = ::epoll_wait(ep, evs, 64, 50);
      for (int i = 0; i < n; i++) {
        const uint32_t k = evs[i].data.u32;
        for (;;) {
          ssize_t got = ::recv(fds[k], buf.data(), buf.size(), 0);
          // Ends the drain when the socket is empty, closed or failed. The epoll set is
          // level-triggered, so data arriving later is reported again.
          if (got <= 0) break;
          // Relaxed order is enough: the counter publishes no other data, only its own total.
          counts[k].fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
        }
      }
    }
  }

  std::vector<std::atomic<uint64_t>> counts;
  std::vector<int> fds;
  std::vector<int> epfds;
  std::vector<std::thread> threads;
  std::atomic<bool> stop{false};
};

// Tests pred about every 50 microseconds for up to 60 seconds. The test comes before the deadline
// check, so a condition that already holds returns at once.
bool WaitFor(const std::function<bool()>& pred) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// One TCP source copied by "plgs.spcpy" (a TCP client node to a TCP
// server node) to range(0) receivers on loopback. The source stays at
// most one window ahead of the slowest receiver, so nobody is cut off as
// a slow consumer. Bytes/s counts what all receivers together got; CPU
// per MB is the process's (the receivers' reading included).
void BM_SpCpyFanOut(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr size_t kWindow = 4 << 20;
  constexpr size_t kPerIteration = 8 << 20;
  tcpnode::Register();
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The receive timeout also applies to accept, so a copy that does not connect ends the run after
  // 30 seconds instead of hanging it.
  timeval tv{30, 0};
  ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const sockaddr_in any = Loopback(0);
  ::bind(listener, reinterpret_cast<const sockaddr*>(&any), sizeof any);
  ::listen(listener, 4);
  const std::string src = "127.0.0.1:" + std::to_string(PortOf(listener));

  auto cpy = plgbase::NewPlugWithID<plugin::PlgSPCpy>({std::string("bench-cpy")});
  auto [conf, err] = wrapper::NewSVFromBuf(R"({"subconf":"conntype=tcpclient&addr=)" + src +
                                           R"(","pubconf":"conntype=tcpserver&addr=127.0.0.1:0"})");
  if (err || cpy->ReloadConf(conf)) return state.SkipWithError("configuration refused");
  auto pubStatus = [&] {
    return std::any_cast<wrapper::SuperValue>(cpy->DoStatusRequestRequest({corekit::StrMap{{"type", "99"}}}))
        .StringByName("pub", "");
  };
  int source = ::accept(listener, nullptr, nullptr);
  if (source < 0) return state.SkipWithError("the copy did not dial");
  if (!WaitFor([&] { return !Field(pubStatus(), "listen").empty(); })) return state.SkipWithError("no listener");
  const std::string listen = Field(pubStatus(), "listen");
  auto receivers = std::make_unique<Receivers>(static_cast<uint16_t>(std::stoi(listen.substr(listen.rfind(':') + 1))), n);
  // Traffic starts only when all n receivers are online. One that joined later would miss the
  // first bytes, and its count could not reach sent.
  if (!WaitFor([&] { return Field(pubStatus(), "online") == std::to_string(n); })) {
    return state.SkipWithError("receivers not online");
  }

  const std::string block(64 << 10, 'q');
  uint64_t sent = 0;
  const double cpu0 = CpuSeconds();
  for (auto _ : state) {
    for (size_t i = 0; i < kPerIteration; i += block.size()) {
      // The lead is checked before each 64 KB block, so it stays below 4 MB plus one block. An
      // iteration sends 8 MB, which is 128 blocks.
      if (!WaitFor([&] { return sent - receivers->Min() < kWindow; })) {
        state.SkipWithError("a receiver starved");
        break;
      }
      if (::send(source, block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size())) {
        state.SkipWithError("source write failed");
        break;
      }
      sent += block.size();
    }
    // Waiting for the slowest receiver puts delivery, not just sending, inside the timed
    // iteration.
    if (!WaitFor([&] { return receivers->Min() >= sent; })) state.SkipWithError("copies missing");
  }
  const double cpu = CpuSeconds() - cpu0;
  // Every receiver gets the full stream, so with n = 100 one 8 MB iteration counts as 800 MB.
  const double aggregate = static_cast<double>(sent) * n;
  state.SetBytesProcessed(static_cast<int64_t>(aggregate));
  state.counters["cpu_ms/MB"] = cpu * 1e3 / (aggregate / (1 << 20));
  state.counters["slowest/fastest"] =
      receivers->Max() ? static_cast<double>(receivers->Min()) / static_cast<double>(receivers->Max()) : 0;
  receivers.reset();
  cpy->Close();
  ::close(source);
  ::close(listener);
}
// Real time is used because the main thread sleeps while other threads do the copying; its own CPU
// time would make the rate look too high.
BENCHMARK(BM_SpCpyFanOut)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
