// Load tool of the NTRIP caster (run by hand, or by "make bench"): a relay
// caster ("caster", the relay runner) in a process of its own, one source
// per mount point sending 600-byte frames 10 times a second, and rovers
// spread over several processes and 127.0.0.x source addresses, each
// process holding at most --per-proc of them (a process may hold at most
// 20,000 open files here). For every rover count it prints one row:
// rovers connected, the caster's CPU (cores) and RSS per rover, and the
// latency from the source's write to the rover's read of each frame's
// last byte (p50, p99, max), then the CPU projected to 50,000 rovers.
//
//   ntrip_caster_load [--rovers=32,1000,5000,10000,18000] [--mounts=1]
//                     [--secs=10] [--per-proc=6000]
//
// Every socket is on loopback; every step ends within its window plus a
// few seconds and closes what it started.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "corekit/strmap.h"
#include "vek-plugs/sp/ntripcaster/relay_runner.h"

namespace {

constexpr size_t kFrame = 600;
constexpr int kFramesPerSec = 10;
constexpr int64_t kBucketNs = 10'000;  // 10 µs
constexpr size_t kBuckets = 20'000;    // up to 200 ms, the rest counts as overflow

int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void sleepUntil(int64_t ns) {
  for (int64_t left = ns - nowNs(); left > 0; left = ns - nowNs()) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(left, 50'000'000)));
  }
}

std::string arg(int argc, char** argv, const std::string& name, const std::string& def) {
  const std::string key = "--" + name + "=";
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], key.c_str(), key.size()) == 0) return argv[i] + key.size();
  }
  return def;
}

void raiseFileLimit() {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
}

sockaddr_in addrOf(const std::string& ip, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
  return sa;
}

uint16_t freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = addrOf("127.0.0.1", 0);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

std::string roverHead(int mount) {
  return "GET /M" + std::to_string(mount) + " HTTP/1.0\r\nUser-Agent: NTRIP load\r\n\r\n";
}

// --- the caster process ---------------------------------------------------

int runCaster(int argc, char** argv) {
  raiseFileLimit();
  corekit::StrMap conf;
  conf["addr"] = "127.0.0.1:" + arg(argc, argv, "port", "2101");
  std::stop_source stop;
  ntripcaster::NtripCasterRunner runner(conf, stop.get_token());
  std::thread t([&] { runner.Run(); });
  while (runner.ListenAddr().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("ready\n");
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  // The end of the step: nothing needs a tidy shutdown.
  _exit(0);
}

// --- the rover processes --------------------------------------------------

struct Rover {
  int fd = -1;
  int mount = 0;
  int state = 0;  // 0 connecting, 1 awaiting the reply, 2 streaming
  size_t got = 0;  // bytes of the reply, then of the current frame
  uint8_t ts[8] = {};
};

int runRovers(int argc, char** argv) {
  raiseFileLimit();
  const uint16_t port = static_cast<uint16_t>(std::stoi(arg(argc, argv, "port", "0")));
  const int count = std::stoi(arg(argc, argv, "count", "0"));
  const int first = std::stoi(arg(argc, argv, "first", "0"));
  const int mounts = std::stoi(arg(argc, argv, "mounts", "1"));
  const int total = std::stoi(arg(argc, argv, "total", "1"));
  const std::string src = arg(argc, argv, "src", "127.0.0.10");
  const int ep = epoll_create1(0);
  std::vector<Rover> rovers(count);
  const sockaddr_in to = addrOf("127.0.0.1", port);
  const sockaddr_in from = addrOf(src, 0);
  int connecting = 0, ready = 0, failed = 0;
  auto open = [&](int i) {
    Rover& r = rovers[i];
    // Neighbouring rovers share a mount point, as a station's users do.
    r.mount = static_cast<int>(int64_t{first + i} * mounts / total);
    r.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(r.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bind(r.fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    if (connect(r.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
      close(r.fd);
      r.fd = -1;
      failed++;
      return;
    }
    epoll_event ev{EPOLLOUT | EPOLLIN, {.u32 = static_cast<uint32_t>(i)}};
    epoll_ctl(ep, EPOLL_CTL_ADD, r.fd, &ev);
    connecting++;
  };
  std::vector<uint64_t> hist(kBuckets + 1);
  int64_t windowFrom = INT64_MAX, windowTo = INT64_MAX, maxNs = 0;
  uint64_t samples = 0;
  std::vector<char> buf(64 << 10);
  std::vector<epoll_event> evs(1024);
  auto handle = [&](const epoll_event& e) {
    Rover& r = rovers[e.data.u32];
    if (r.state == 0 && (e.events & EPOLLOUT)) {
      const std::string head = roverHead(r.mount);
      if (send(r.fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) return;
      epoll_event ev{EPOLLIN, {.u32 = e.data.u32}};
      epoll_ctl(ep, EPOLL_CTL_MOD, r.fd, &ev);
      r.state = 1;
      return;
    }
    if (!(e.events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
    ssize_t n = recv(r.fd, buf.data(), buf.size(), 0);
    if (n <= 0) {
      if (n < 0 && errno == EAGAIN) return;
      epoll_ctl(ep, EPOLL_CTL_DEL, r.fd, nullptr);
      close(r.fd);
      r.fd = -1;
      if (r.state == 2) ready--;
      connecting -= r.state < 2;
      failed++;
      r.state = 3;
      return;
    }
    const int64_t at = nowNs();
    size_t p = 0;
    if (r.state == 1) {
      const size_t take = std::min<size_t>(14 - r.got, static_cast<size_t>(n));
      r.got += take;
      p = take;
      if (r.got < 14) return;
      r.state = 2;
      r.got = 0;
      connecting--;
      ready++;
    }
    while (p < static_cast<size_t>(n)) {
      const size_t take = std::min(kFrame - r.got, static_cast<size_t>(n) - p);
      for (size_t k = r.got; k < 8 && k < r.got + take; k++) r.ts[k] = static_cast<uint8_t>(buf[p + k - r.got]);
      r.got += take;
      p += take;
      if (r.got < kFrame) break;
      r.got = 0;
      int64_t sent;
      std::memcpy(&sent, r.ts, 8);
      if (sent < windowFrom || sent >= windowTo) continue;
      const int64_t lat = at - sent;
      hist[std::min<size_t>(static_cast<size_t>(std::max<int64_t>(lat, 0) / kBucketNs), kBuckets)]++;
      maxNs = std::max(maxNs, lat);
      samples++;
    }
  };
  auto poll = [&](int ms) {
    int n = epoll_wait(ep, evs.data(), static_cast<int>(evs.size()), ms);
    for (int i = 0; i < n; i++) handle(evs[i]);
  };
  // Connected in bursts, so that the caster's accept queue never overflows.
  for (int i = 0; i < count;) {
    while (i < count && connecting < 500) open(i++);
    poll(10);
  }
  const int64_t settle = nowNs() + 30'000'000'000;
  while (connecting > 0 && nowNs() < settle) poll(10);
  std::printf("ready %d %d\n", ready, failed);
  std::fflush(stdout);
  // "go <from> <to>" on stdin: the window of the frames to measure.
  fcntl(0, F_SETFL, O_NONBLOCK);
  std::string line;
  for (;;) {
    poll(5);
    char c;
    while (read(0, &c, 1) == 1) line.push_back(c);
    if (line.find('\n') != std::string::npos) break;
  }
  std::istringstream in(line);
  std::string word;
  in >> word >> windowFrom >> windowTo;
  while (nowNs() < windowTo + 1'000'000'000) poll(5);
  std::printf("done %d %llu %lld", ready, static_cast<unsigned long long>(samples), static_cast<long long>(maxNs));
  for (size_t b = 0; b < hist.size(); b++) {
    if (hist[b]) std::printf(" %zu:%llu", b, static_cast<unsigned long long>(hist[b]));
  }
  std::printf("\n");
  std::fflush(stdout);
  _exit(0);
}

// --- the orchestrator -----------------------------------------------------

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;  // its stdout
  int in = -1;          // its stdin
};

Child spawn(const std::vector<std::string>& args) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  return {pid, fdopen(fromChild[0], "r"), toChild[1]};
}

std::string readLine(const Child& c) {
  char buf[1 << 20];
  return std::fgets(buf, sizeof buf, c.out) ? std::string(buf) : std::string();
}

void reap(Child& c) {
  if (c.in >= 0) close(c.in);
  if (c.out) fclose(c.out);
  if (c.pid > 0) waitpid(c.pid, nullptr, 0);
  c = {};
}

// utime + stime of a process, in seconds.
double cpuOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), {});
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::string f;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15; i++) {
    rest >> f;
    if (i == 14) utime = std::stoll(f);
    if (i == 15) stime = std::stoll(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// VmRSS in KiB.
long rssOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// One source per mount point, each frame stamped with its write time.
class Sources {
 public:
  Sources(uint16_t port, int mounts) {
    for (int m = 0; m < mounts; m++) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      sockaddr_in from = addrOf("127.0.0.2", 0), to = addrOf("127.0.0.1", port);
      bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
      if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) continue;
      const std::string head = "SOURCE  /M" + std::to_string(m) + "\r\nSource-Agent: NTRIP load\r\n\r\n";
      send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      char reply[14];
      if (recv(fd, reply, sizeof reply, MSG_WAITALL) != 14) continue;
      fds.push_back(fd);
    }
    // Independent stations: each source keeps its own phase in the period.
    thread = std::jthread([this](std::stop_token st) {
      std::string frame(kFrame, 'x');
      const int64_t period = 1'000'000'000 / kFramesPerSec, start = nowNs();
      const auto m = static_cast<int64_t>(fds.size());
      for (int64_t tick = 0; !st.stop_requested(); tick++) {
        for (int64_t i = 0; i < m; i++) {
          sleepUntil(start + tick * period + i * period / m);
          const int64_t t = nowNs();
          std::memcpy(frame.data(), &t, 8);
          send(fds[static_cast<size_t>(i)], frame.data(), frame.size(), MSG_NOSIGNAL);
        }
      }
    });
  }
  ~Sources() {
    thread.request_stop();
    thread.join();
    for (int fd : fds) close(fd);
  }
  size_t Count() const { return fds.size(); }

 private:
  std::vector<int> fds;
  std::jthread thread;
};

struct Row {
  int rovers = 0, connected = 0;
  double cores = 0, rssPerRoverKiB = 0, p50 = 0, p99 = 0, maxMs = 0;
  uint64_t samples = 0, expected = 0;
};

Row runStep(int rovers, int mounts, int secs, int perProc, const char* self) {
  Row row;
  row.rovers = rovers;
  const uint16_t port = freePort();
  Child caster = spawn({self, "caster", "--port=" + std::to_string(port)});
  if (readLine(caster).rfind("ready", 0) != 0) {
    std::fprintf(stderr, "the caster did not start\n");
    reap(caster);
    return row;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long rssIdle = rssOf(caster.pid);
  std::vector<Child> procs;
  for (int first = 0, i = 0; first < rovers; first += perProc, i++) {
    const int n = std::min(perProc, rovers - first);
    procs.push_back(spawn({self, "rovers", "--port=" + std::to_string(port), "--count=" + std::to_string(n),
                           "--first=" + std::to_string(first), "--mounts=" + std::to_string(mounts),
                           "--total=" + std::to_string(rovers),
                           "--src=127.0.0." + std::to_string(10 + i)}));
  }
  for (Child& p : procs) {
    int ready = 0, failed = 0;
    std::sscanf(readLine(p).c_str(), "ready %d %d", &ready, &failed);
    row.connected += ready;
  }
  // Every rover is subscribed once its reply is out; give the lanes a moment.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  {
    Sources sources(port, mounts);
    const int64_t from = nowNs() + 2'000'000'000, to = from + int64_t{secs} * 1'000'000'000;
    const std::string go = "go " + std::to_string(from) + " " + std::to_string(to) + "\n";
    for (Child& p : procs) (void)!write(p.in, go.data(), go.size());
    sleepUntil(from);
    const double cpu0 = cpuOf(caster.pid);
    sleepUntil(to);
    const double cpu1 = cpuOf(caster.pid);
    row.cores = (cpu1 - cpu0) / secs;
    row.rssPerRoverKiB = rovers > 0 ? static_cast<double>(rssOf(caster.pid) - rssIdle) / rovers : 0;
    std::map<size_t, uint64_t> hist;
    int64_t maxNs = 0;
    for (Child& p : procs) {
      std::istringstream in(readLine(p));
      std::string word, kv;
      int ready = 0;
      unsigned long long n = 0;
      long long mx = 0;
      in >> word >> ready >> n >> mx;
      row.samples += n;
      maxNs = std::max<int64_t>(maxNs, mx);
      while (in >> kv) {
        const size_t colon = kv.find(':');
        hist[std::stoul(kv.substr(0, colon))] += std::stoull(kv.substr(colon + 1));
      }
    }
    auto pct = [&](double q) {
      const auto want = static_cast<uint64_t>(q * static_cast<double>(row.samples));
      uint64_t seen = 0;
      for (const auto& [b, c] : hist) {
        seen += c;
        if (seen > want) return static_cast<double>((static_cast<int64_t>(b) + 1) * kBucketNs) / 1e6;
      }
      return static_cast<double>(maxNs) / 1e6;
    };
    row.p50 = pct(0.50);
    row.p99 = pct(0.99);
    row.maxMs = static_cast<double>(maxNs) / 1e6;
    row.expected = static_cast<uint64_t>(row.connected) * kFramesPerSec * secs;
  }
  for (Child& p : procs) reap(p);
  reap(caster);
  return row;
}

int runLoad(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<int> steps;
  std::stringstream list(arg(argc, argv, "rovers", "32,1000,5000,10000,18000"));
  for (std::string s; std::getline(list, s, ',');) steps.push_back(std::stoi(s));
  const int mounts = std::stoi(arg(argc, argv, "mounts", "1"));
  const int secs = std::stoi(arg(argc, argv, "secs", "10"));
  const int perProc = std::stoi(arg(argc, argv, "per-proc", "6000"));
  std::printf("%d mount point(s), one source each, %zu-byte frames at %d/s, %d s windows, %u cores\n", mounts,
              kFrame, kFramesPerSec, secs, std::thread::hardware_concurrency());
  std::printf("| rovers | connected | caster CPU (cores) | RSS per rover (KiB) | p50 (ms) | p99 (ms) | max (ms) | "
              "frames seen/sent |\n|---|---|---|---|---|---|---|---|\n");
  Row last;
  for (int n : steps) {
    Row r = runStep(n, std::min(mounts, n), secs, perProc, argv[0]);
    std::printf("| %d | %d | %.3f | %.1f | %.2f | %.2f | %.2f | %llu/%llu |\n", r.rovers, r.connected, r.cores,
                r.rssPerRoverKiB, r.p50, r.p99, r.maxMs, static_cast<unsigned long long>(r.samples),
                static_cast<unsigned long long>(r.expected));
    std::fflush(stdout);
    last = r;
  }
  if (last.rovers > 0) {
    std::printf("projection: %.2f cores for 50,000 rovers (linear from %d)\n", last.cores * 50000.0 / last.rovers,
                last.rovers);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "caster") return runCaster(argc, argv);
  if (mode == "rovers") return runRovers(argc, argv);
  return runLoad(argc, argv);
}
