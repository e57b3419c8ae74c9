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
#include "front_load.h"
#include "load_procs.h"

namespace {

using load::arg;

constexpr size_t kFrame = 600;
constexpr int kFramesPerSec = 10;

std::string roverHead(int mount) {
  return "GET /M" + std::to_string(mount) + " HTTP/1.0\r\nUser-Agent: NTRIP load\r\n\r\n";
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
    load::Sources sources(port, mounts, kFrame, kFramesPerSec);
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
  if (mode == "caster") load::runRelayCaster(argc, argv);
  if (mode == "rovers") return runRovers(argc, argv);
  return runLoad(argc, argv);
}
