#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corekit/time.h"
#include "hux/goutils/hnet/net_testing.h"
#include "hux/goutils/hnet/tcp_server.h"
#include "platform/netio/io_pool.h"

namespace {

// An echo server on 127.0.0.1, started once.
struct EchoServer {
  EchoServer(const std::string& id, bool queued) : server(hnet::NewTcpServerEx(id)) {
    server->UseQueueSend = queued;
    server->ConfigMaxSendingQueueSize(4 * 1024 * 1024);
    server->OnRecvBufEvent = [](const hnet::TcpServerClientConnectionPtr& c, std::string bytes) { c->Send(bytes); };
    server->SetAddress("127.0.0.1:0");
    server->Start();
    while (server->GetListenAddr().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    port = static_cast<uint16_t>(std::stoi(server->GetListenAddr().substr(server->GetListenAddr().rfind(':') + 1)));
  }
  hnet::TcpServerPtr server;
  uint16_t port = 0;
};

EchoServer& Server(bool queued) {
  static EchoServer* direct = new EchoServer("bench-d", false);
  static EchoServer* queue = new EchoServer("bench-q", true);
  return queued ? *queue : *direct;
}

// A direct-sending echo server that also holds three peers per I/O thread
// which never read while it echoes to them (their sockets full, their
// replies waiting), set up once.
EchoServer& ServerWithSlowPeers() {
  static EchoServer* s = [] {
    auto* e = new EchoServer("bench-slow", false);
    e->server->SendBacklogBound = 64 << 20;
    e->server->WriteDeadline = corekit::Hour;
    const std::string addr = e->server->GetListenAddr();
    static auto& peers = *new std::vector<std::unique_ptr<hnet::TestSocket>>();
    const int n = 3 * netio::ThreadCount();
    for (int i = 0; i < n; i++) peers.push_back(std::make_unique<hnet::TestSocket>(addr, 4096));
    while (e->server->GetOnlineCnt() < static_cast<uint32_t>(n)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string lot(256 << 10, 's');
    for (auto& p : peers) {
      hnet::ShrinkSendBufferOf(*p);
      p->Send(lot);
    }
    auto behind = [&] {
      int64_t waiting = 0;
      e->server->RangeOnlineList([&](const hnet::TcpServerClientConnectionPtr& c) {
        waiting += c->GetDirectBacklog() > 0;
        return true;
      });
      return waiting;
    };
    while (behind() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return e;
  }();
  return *s;
}

int Dial(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool RecvAll(int fd, std::string& buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, buf.data() + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// Round trips of size bytes on one new connection to s.
void EchoRoundTrips(benchmark::State& state, EchoServer& s, size_t size) {
  int fd = Dial(s.port);
  if (fd < 0) {
    state.SkipWithError("connect failed");
    return;
  }
  std::string out(size, 'e');
  std::string in(size, '\0');
  for (auto _ : state) {
    if (::send(fd, out.data(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size) || !RecvAll(fd, in, size)) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size) * 2);
  state.SetItemsProcessed(state.iterations());
}

// Round trips of range(0) bytes per client thread; range(1) = 1 for queued
// sending. Every thread is one connection.
void BM_TcpEcho(benchmark::State& state) {
  EchoRoundTrips(state, Server(state.range(1) == 1), static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_TcpEcho)
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({65536, 0})
    ->Args({65536, 1})
    ->Threads(1)
    ->Threads(16)
    ->UseRealTime();

// BM_TcpEcho with direct sending while peers that do not read hold
// replies in the same server.
void BM_TcpEchoWithSlowPeers(benchmark::State& state) {
  EchoRoundTrips(state, ServerWithSlowPeers(), static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_TcpEchoWithSlowPeers)->Arg(1024)->Arg(65536)->Threads(1)->Threads(16)->UseRealTime();

int64_t RssBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Dials n connections from a child process, so that each side needs only
// n descriptors, and holds them until Release.
class ClientFarm {
 public:
  ClientFarm(uint16_t port, int64_t n) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    int ctl[2], result[2];
    if (::pipe(ctl) != 0 || ::pipe(result) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls in the child of a threaded process.
      ::close(ctl[1]);
      int64_t dialed = 0;
      for (; dialed < n; dialed++) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) break;
      }
      (void)!::write(result[1], &dialed, sizeof dialed);
      char c;
      (void)!::read(ctl[0], &c, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(ctl[0]);
    ::close(result[1]);
    ctl_ = ctl[1];
    if (::read(result[0], &dialed_, sizeof dialed_) != sizeof dialed_) dialed_ = 0;
    ::close(result[0]);
  }
  ~ClientFarm() { Release(); }
  int64_t Dialed() const { return dialed_; }
  void Release() {
    if (ctl_ < 0) return;
    ::close(ctl_);
    ctl_ = -1;
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int ctl_ = -1;
  int64_t dialed_ = 0;
};

// range(0) idle connections held by one server on the process I/O pool:
// how fast they are accepted, and the server's resident memory per
// connection.
void BM_TcpIdleConnections(benchmark::State& state) {
  const int64_t n = state.range(0);
  rlimit have{};
  ::getrlimit(RLIMIT_NOFILE, &have);
  have.rlim_cur = have.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &have);
  for (auto _ : state) {
    auto server = hnet::NewTcpServerEx("idle");
    server->UseQueueSend = true;
    server->SetAddress("127.0.0.1:0");
    server->Start();
    while (server->GetListenAddr().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uint16_t port = static_cast<uint16_t>(std::stoi(server->GetListenAddr().substr(server->GetListenAddr().rfind(':') + 1)));
    int64_t before = RssBytes();
    auto start = std::chrono::steady_clock::now();
    ClientFarm farm(port, n);
    while (server->GetOnlineCnt() < farm.Dialed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int64_t after = RssBytes();
    auto held = static_cast<double>(server->GetOnlineCnt());
    state.counters["connections"] = held;
    state.counters["accepted/s"] = held / secs;
    state.counters["rss_bytes/conn"] = static_cast<double>(after - before) / held;
    state.PauseTiming();
    farm.Release();
    server->Stop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TcpIdleConnections)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
