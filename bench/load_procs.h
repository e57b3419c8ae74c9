// What the load tools share: option reading, child processes that report
// on their standard output, CPU and RSS of a process, latency histograms,
// and the rover processes that connect many NTRIP rovers over loopback
// (from 127.0.0.x source addresses, with epoll) and time stamped frames.
// A frame's latency ends when its last byte reaches the rover's socket
// (the kernel's receive time stamp), not when the rover process gets to
// read it: one rover process serves thousands of sockets in turn, and its
// own delay would otherwise hide the server's.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <stop_token>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace load {

// Wall clock: the kernel's receive time stamps are on it.
inline int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Latencies in nanoseconds: exact below 128 ns, then 128 buckets per
// doubling (each within 1/128 of its values) up to 2^40 ns, 18 minutes;
// a few thousand buckets in all, so a rover process keeps one cheaply.
class Histogram {
 public:
  void Add(int64_t ns) {
    counts_[indexOf(ns)]++;
    samples_++;
    max_ = std::max(max_, ns);
  }
  uint64_t Samples() const { return samples_; }
  double MaxMs() const { return static_cast<double>(max_) / 1e6; }
  // Milliseconds at quantile q: the top of its bucket.
  double Ms(double q) const {
    const auto want = static_cast<uint64_t>(q * static_cast<double>(samples_));
    uint64_t seen = 0;
    for (size_t i = 0; i < counts_.size(); i++) {
      seen += counts_[i];
      if (seen > want) return static_cast<double>(std::min(topOf(i), max_)) / 1e6;
    }
    return MaxMs();
  }
  // "<samples> <max> <bucket>:<count>..." on one line.
  std::string Text() const {
    std::string out = std::to_string(samples_) + " " + std::to_string(max_);
    for (size_t i = 0; i < counts_.size(); i++) {
      if (counts_[i]) out += " " + std::to_string(i) + ":" + std::to_string(counts_[i]);
    }
    return out;
  }
  void AddText(const std::string& text) {
    std::istringstream in(text);
    uint64_t n = 0;
    int64_t mx = 0;
    in >> n >> mx;
    samples_ += n;
    max_ = std::max(max_, mx);
    for (std::string kv; in >> kv;) {
      const size_t colon = kv.find(':');
      const size_t i = std::stoul(kv.substr(0, colon));
      if (colon != std::string::npos && i < counts_.size()) counts_[i] += std::stoull(kv.substr(colon + 1));
    }
  }

 private:
  static constexpr int kSubBits = 7;
  static constexpr int kMaxBits = 40;

  static size_t indexOf(int64_t ns) {
    const uint64_t v = static_cast<uint64_t>(std::clamp<int64_t>(ns, 0, (int64_t{1} << kMaxBits) - 1));
    if (v < (uint64_t{1} << kSubBits)) return v;
    const int shift = std::bit_width(v) - 1 - kSubBits;
    return (static_cast<size_t>(shift + 1) << kSubBits) + static_cast<size_t>((v >> shift) - (uint64_t{1} << kSubBits));
  }
  // The first value above bucket i.
  static int64_t topOf(size_t i) {
    if (i < (size_t{1} << kSubBits)) return static_cast<int64_t>(i) + 1;
    const size_t shift = (i >> kSubBits) - 1;
    const auto low = static_cast<int64_t>((i & ((size_t{1} << kSubBits) - 1)) + (size_t{1} << kSubBits)) << shift;
    return low + (int64_t{1} << shift);
  }

  std::vector<uint64_t> counts_ = std::vector<uint64_t>(size_t{kMaxBits - kSubBits + 1} << kSubBits);
  uint64_t samples_ = 0;
  int64_t max_ = 0;
};

inline void sleepUntil(int64_t ns) {
  for (int64_t left = ns - nowNs(); left > 0; left = ns - nowNs()) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(left, 50'000'000)));
  }
}

inline std::string arg(int argc, char** argv, const std::string& name, const std::string& def) {
  const std::string key = "--" + name + "=";
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], key.c_str(), key.size()) == 0) return argv[i] + key.size();
  }
  return def;
}

inline std::vector<int> intList(const std::string& text) {
  std::vector<int> out;
  std::stringstream list(text);
  for (std::string s; std::getline(list, s, ',');) out.push_back(std::stoi(s));
  return out;
}

inline void raiseFileLimit() {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
}

inline sockaddr_in addrOf(const std::string& ip, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
  return sa;
}

inline uint16_t freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = addrOf("127.0.0.1", 0);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

// --- child processes: this program again, in another mode ------------------

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;  // its stdout
  int in = -1;          // its stdin
};

// exe: another build of the tool, to run its server beside this one's.
inline Child spawn(const std::vector<std::string>& args, const std::string& exe = "/proc/self/exe") {
  int toChild[2], fromChild[2];
  // Close-on-exec: no child holds another's pipes, so each sees its end.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  return {pid, fdopen(fromChild[0], "r"), toChild[1]};
}

inline std::string readLine(const Child& c) {
  static char buf[1 << 20];
  return std::fgets(buf, sizeof buf, c.out) ? std::string(buf) : std::string();
}

inline void reap(Child& c) {
  if (c.in >= 0) close(c.in);
  if (c.out) fclose(c.out);
  if (c.pid > 0) waitpid(c.pid, nullptr, 0);
  c = {};
}

// utime + stime of a process, in seconds.
inline double cpuOf(pid_t pid) {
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
inline long rssOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// A server process of a step: "ready <addr>" once it listens on addr, then
// alive until its parent closes its standard input. The end of the step
// needs no tidy shutdown.
[[noreturn]] inline void readyUntilEof(const std::string& addr = "") {
  std::printf("ready %s\n", addr.c_str());
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  _exit(0);
}

// The head of a rover with the Basic credential "user:pass".
inline std::string roverLoginHead() {
  return "GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP load\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n";
}

// --- the rover processes ----------------------------------------------------

// What a rover sends: its head, and what it sends once accepted (its GGA).
struct RoverSpec {
  std::function<std::string(int index)> head;
  std::function<std::string(int index)> accepted;
  size_t frame = 600;  // every frame begins with its 8-byte write time
};

// "rovers --port= --count= --first= --src=": connects count rovers, prints
// "ready <connected> <failed> <seconds to accept all>", waits for "go
// <from> <to>" on stdin and prints "done <ready>", then the histograms
// (Histogram::Text) of the frames written in that window, up to their
// arrival at the rover's socket and up to this process's read.
inline int runRovers(int argc, char** argv, const RoverSpec& spec) {
  // "ICY 200 OK\r\n\r\n"
  constexpr size_t kReply = 14;
  struct Rover {
    int fd = -1;
    int state = 0;   // 0 connecting, 1 awaiting the reply, 2 streaming
    size_t got = 0;  // bytes of the reply, then of the current frame
    uint8_t ts[8] = {};
  };
  raiseFileLimit();
  const uint16_t port = static_cast<uint16_t>(std::stoi(arg(argc, argv, "port", "0")));
  const int count = std::stoi(arg(argc, argv, "count", "0"));
  const int first = std::stoi(arg(argc, argv, "first", "0"));
  const std::string src = arg(argc, argv, "src", "127.0.0.10");
  const int ep = epoll_create1(0);
  std::vector<Rover> rovers(count);
  const sockaddr_in to = addrOf("127.0.0.1", port);
  const sockaddr_in from = addrOf(src, 0);
  int connecting = 0, ready = 0, failed = 0;
  auto open = [&](int i) {
    Rover& r = rovers[i];
    r.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(r.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(r.fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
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
  Histogram atSocket, atRead;
  int64_t windowFrom = INT64_MAX, windowTo = INT64_MAX;
  std::vector<char> buf(64 << 10);
  char control[CMSG_SPACE(sizeof(timespec))];
  // One read ends at the end of the reply or of a frame, so that its time
  // stamp (that of the last segment read) is the frame's.
  auto receive = [&](int fd, size_t want, int64_t& stamp) {
    iovec iov{buf.data(), std::min(want, buf.size())};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, 0);
    stamp = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n > 0 && c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec ts;
      std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
      stamp = int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
    }
    return n;
  };
  std::vector<epoll_event> evs(1024);
  auto drop = [&](Rover& r) {
    epoll_ctl(ep, EPOLL_CTL_DEL, r.fd, nullptr);
    close(r.fd);
    r.fd = -1;
    if (r.state == 2) ready--;
    connecting -= r.state < 2;
    failed++;
    r.state = 3;
  };
  auto handle = [&](const epoll_event& e) {
    const int i = static_cast<int>(e.data.u32);
    Rover& r = rovers[i];
    if (r.state == 0 && (e.events & EPOLLOUT)) {
      const std::string head = spec.head(first + i);
      if (send(r.fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) return;
      epoll_event ev{EPOLLIN, {.u32 = e.data.u32}};
      epoll_ctl(ep, EPOLL_CTL_MOD, r.fd, &ev);
      r.state = 1;
      return;
    }
    if (!(e.events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
    for (;;) {
      const size_t want = (r.state == 1 ? kReply : spec.frame) - r.got;
      int64_t stamp;
      const ssize_t n = receive(r.fd, want, stamp);
      if (n <= 0) {
        if (n < 0 && errno == EAGAIN) return;
        drop(r);
        return;
      }
      const auto got = static_cast<size_t>(n);
      if (r.state == 1) {
        r.got += got;
        if (r.got < kReply) return;
        r.state = 2;
        r.got = 0;
        connecting--;
        ready++;
        if (spec.accepted) {
          const std::string more = spec.accepted(first + i);
          if (send(r.fd, more.data(), more.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(more.size())) {
            drop(r);
            return;
          }
        }
        continue;
      }
      for (size_t k = r.got; k < 8 && k < r.got + got; k++) r.ts[k] = static_cast<uint8_t>(buf[k - r.got]);
      r.got += got;
      if (got < want) return;
      r.got = 0;
      int64_t sent;
      std::memcpy(&sent, r.ts, 8);
      if (sent < windowFrom || sent >= windowTo) continue;
      const int64_t at = nowNs();
      atSocket.Add((stamp ? stamp : at) - sent);
      atRead.Add(at - sent);
    }
  };
  auto poll = [&](int ms) {
    int n = epoll_wait(ep, evs.data(), static_cast<int>(evs.size()), ms);
    for (int i = 0; i < n; i++) handle(evs[i]);
  };
  const int64_t begin = nowNs();
  // Connected in bursts, so that the server's accept queue never overflows.
  for (int i = 0; i < count;) {
    while (i < count && connecting < 500) open(i++);
    poll(10);
  }
  const int64_t settle = nowNs() + 60'000'000'000;
  while (connecting > 0 && nowNs() < settle) poll(10);
  std::printf("ready %d %d %.3f\n", ready, failed, static_cast<double>(nowNs() - begin) / 1e9);
  std::fflush(stdout);
  fcntl(0, F_SETFL, O_NONBLOCK);
  std::string line;
  for (;;) {
    poll(5);
    char c;
    ssize_t n;
    while ((n = read(0, &c, 1)) == 1) line.push_back(c);
    if (line.find('\n') != std::string::npos) break;
    if (n == 0) _exit(1);  // the tool ended before the window
  }
  std::istringstream in(line);
  std::string word;
  in >> word >> windowFrom >> windowTo;
  while (nowNs() < windowTo + 1'000'000'000) poll(5);
  std::printf("done %d\n%s\n%s\n", ready, atSocket.Text().c_str(), atRead.Text().c_str());
  std::fflush(stdout);
  _exit(0);
}

// The rover processes of one step: count rovers spread over processes of
// at most perProc, each from its own 127.0.0.x address.
inline std::vector<Child> spawnRovers(const char* self, uint16_t port, int count, int perProc,
                                      const std::vector<std::string>& extra = {}) {
  std::vector<Child> procs;
  for (int first = 0, i = 0; first < count; first += perProc, i++) {
    std::vector<std::string> args{self, "rovers", "--port=" + std::to_string(port),
                                  "--count=" + std::to_string(std::min(perProc, count - first)),
                                  "--first=" + std::to_string(first), "--src=127.0.0." + std::to_string(10 + i)};
    args.insert(args.end(), extra.begin(), extra.end());
    procs.push_back(spawn(args));
  }
  return procs;
}

// What one measuring window shows of a server process and its rovers.
// Latencies up to the frame's arrival at the rover's socket, and readP99
// up to its read by the rover process; roverCores: the rover processes'
// CPU, to see that the tool had room.
struct Window {
  double cores = 0, roverCores = 0, rssPerRoverKiB = 0, p50 = 0, p99 = 0, p999 = 0, maxMs = 0, readP99 = 0;
  uint64_t samples = 0;
};

// Opens the window on every rover process ("go <from> <to>", from lead
// from now, secs long), measures the server's CPU across it and its RSS
// above rssIdle at its end, then collects the rovers' latencies.
inline Window measureWindow(pid_t server, long rssIdle, int rovers, std::vector<Child>& procs, int64_t lead,
                            int secs) {
  Window w;
  const int64_t from = nowNs() + lead, to = from + int64_t{secs} * 1'000'000'000;
  const std::string go = "go " + std::to_string(from) + " " + std::to_string(to) + "\n";
  for (Child& p : procs) (void)!write(p.in, go.data(), go.size());
  auto roverCpu = [&] {
    double sum = 0;
    for (const Child& p : procs) sum += cpuOf(p.pid);
    return sum;
  };
  sleepUntil(from);
  const double cpu0 = cpuOf(server), roverCpu0 = roverCpu();
  sleepUntil(to);
  w.cores = (cpuOf(server) - cpu0) / secs;
  w.roverCores = (roverCpu() - roverCpu0) / secs;
  w.rssPerRoverKiB = rovers > 0 ? static_cast<double>(rssOf(server) - rssIdle) / rovers : 0;
  Histogram atSocket, atRead;
  for (Child& p : procs) {
    readLine(p);  // "done <ready>"
    atSocket.AddText(readLine(p));
    atRead.AddText(readLine(p));
  }
  w.samples = atSocket.Samples();
  w.p50 = atSocket.Ms(0.50);
  w.p99 = atSocket.Ms(0.99);
  w.p999 = atSocket.Ms(0.999);
  w.maxMs = atSocket.MaxMs();
  w.readP99 = atRead.Ms(0.99);
  return w;
}

// One source per mount point ("/M0", "/M1", ...) of a caster on loopback,
// each frame stamped with its write time.
class Sources {
 public:
  Sources(uint16_t port, int mounts, size_t frameSize, int framesPerSec) {
    for (int m = 0; m < mounts; m++) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      sockaddr_in from = load::addrOf("127.0.0.2", 0), to = load::addrOf("127.0.0.1", port);
      bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
      if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) continue;
      const std::string head = "SOURCE  /M" + std::to_string(m) + "\r\nSource-Agent: NTRIP load\r\n\r\n";
      send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      char reply[14];
      if (recv(fd, reply, sizeof reply, MSG_WAITALL) != 14) continue;
      fds.push_back(fd);
    }
    // Independent stations: each source keeps its own phase in the period.
    thread = std::jthread([this, frameSize, framesPerSec](std::stop_token st) {
      std::string frame(frameSize, 'x');
      const int64_t period = 1'000'000'000 / framesPerSec, start = nowNs();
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


}  // namespace load
