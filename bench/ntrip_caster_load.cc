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
#include <netinet/tcp.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "corekit/strmap.h"
#include "load_procs.h"
#include "vek-plugs/sp/ntripcaster/relay_runner.h"

namespace {

using load::arg;
using load::nowNs;
using load::sleepUntil;

constexpr size_t kFrame = 600;
constexpr int kFramesPerSec = 10;

std::string roverHead(int mount) {
  return "GET /M" + std::to_string(mount) + " HTTP/1.0\r\nUser-Agent: NTRIP load\r\n\r\n";
}

// --- the caster process ---------------------------------------------------

int runCaster(int argc, char** argv) {
  load::raiseFileLimit();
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

// Neighbouring rovers share a mount point, as a station's users do.
int runRovers(int argc, char** argv) {
  const int mounts = std::stoi(arg(argc, argv, "mounts", "1"));
  const int total = std::stoi(arg(argc, argv, "total", "1"));
  load::RoverSpec spec;
  spec.head = [=](int i) { return roverHead(static_cast<int>(int64_t{i} * mounts / total)); };
  spec.frame = kFrame;
  return load::runRovers(argc, argv, spec);
}

// One source per mount point, each frame stamped with its write time.
class Sources {
 public:
  Sources(uint16_t port, int mounts) {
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
  load::Window window;
  uint64_t expected = 0;
};

Row runStep(int rovers, int mounts, int secs, int perProc, const char* self) {
  Row row;
  row.rovers = rovers;
  const uint16_t port = load::freePort();
  load::Child caster = load::spawn({self, "caster", "--port=" + std::to_string(port)});
  if (load::readLine(caster).rfind("ready", 0) != 0) {
    std::fprintf(stderr, "the caster did not start\n");
    load::reap(caster);
    return row;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long rssIdle = load::rssOf(caster.pid);
  std::vector<load::Child> procs = load::spawnRovers(
      self, port, rovers, perProc, {"--mounts=" + std::to_string(mounts), "--total=" + std::to_string(rovers)});
  for (load::Child& p : procs) {
    int ready = 0, failed = 0;
    std::sscanf(load::readLine(p).c_str(), "ready %d %d", &ready, &failed);
    row.connected += ready;
  }
  // Every rover is subscribed once its reply is out; give the lanes a moment.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  {
    Sources sources(port, mounts);
    row.window = load::measureWindow(caster.pid, rssIdle, rovers, procs, 2'000'000'000, secs);
    row.expected = static_cast<uint64_t>(row.connected) * kFramesPerSec * secs;
  }
  for (load::Child& p : procs) load::reap(p);
  load::reap(caster);
  return row;
}

int runLoad(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::vector<int> steps = load::intList(arg(argc, argv, "rovers", "32,1000,5000,10000,18000"));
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
    std::printf("| %d | %d | %.3f | %.1f | %.2f | %.2f | %.2f | %llu/%llu |\n", r.rovers, r.connected,
                r.window.cores, r.window.rssPerRoverKiB, r.window.p50, r.window.p99, r.window.maxMs, static_cast<unsigned long long>(r.window.samples),
                static_cast<unsigned long long>(r.expected));
    std::fflush(stdout);
    last = r;
  }
  if (last.rovers > 0) {
    std::printf("projection: %.2f cores for 50,000 rovers (linear from %d)\n", last.window.cores * 50000.0 / last.rovers,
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
