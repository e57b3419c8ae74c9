// Load tool of the NTRIP caster (run by hand, or by "make bench"): a relay
// caster ("caster", the relay runner) in a process of its own, one source
// per mount point sending 600-byte frames 10 times a second, and rovers
// spread over several processes and 127.0.0.x source addresses, each
// process holding at most --per-proc of them (a process may hold at most
// 20,000 open files here). For every rover count it prints one row:
// rovers connected, the caster's CPU (cores) and RSS per rover, and the
// latency from the source's write to the rover's read of each frame's
// last byte (p50, p99, max), then the CPU projected to 50,000 rovers.
// With --side-by-side=N each rover count runs N times against the caster
// and N times against the floor relay (floor_relay.h: the least relay,
// shards of --floor-shard rovers), alternating, and a row of medians and
// the caster's ratios to the floor follows.
//
//   ntrip_caster_load [--rovers=32,1000,5000,10000,18000] [--mounts=1]
//                     [--secs=10] [--per-proc=6000]
//                     [--side-by-side=0] [--floor-shard=2048]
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
#include "floor_relay.h"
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

// "floor --port= --shard=": the floor relay on 127.0.0.1 until the step ends.
[[noreturn]] void runFloor(int argc, char** argv) {
  load::raiseFileLimit();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in at = load::addrOf("127.0.0.1", static_cast<uint16_t>(std::stoi(arg(argc, argv, "port", "2101"))));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || listen(fd, 4096) != 0) _exit(1);
  static load::FloorRelay relay(static_cast<size_t>(std::stoi(arg(argc, argv, "shard", "2048"))));
  std::thread([fd] { relay.Run(fd); }).detach();
  load::readyUntilEof();
}

// server: "caster" or "floor" (with its shard size).
Row runStep(const std::string& server, int rovers, int mounts, int secs, int perProc, const char* self,
            int floorShard) {
  Row row;
  row.rovers = rovers;
  const uint16_t port = load::freePort();
  load::Child caster = load::spawn({self, server, "--port=" + std::to_string(port), "--shard=" + std::to_string(floorShard)});
  if (load::readLine(caster).rfind("ready", 0) != 0) {
    std::fprintf(stderr, "the %s did not start\n", server.c_str());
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

void printRow(const char* name, const Row& r) {
  std::printf("| %s | %d | %d | %.3f | %.1f | %.2f | %.2f | %.2f | %llu/%llu |\n", name, r.rovers, r.connected,
              r.window.cores, r.window.rssPerRoverKiB, r.window.p50, r.window.p99, r.window.maxMs,
              static_cast<unsigned long long>(r.window.samples), static_cast<unsigned long long>(r.expected));
  std::fflush(stdout);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int runLoad(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::vector<int> steps = load::intList(arg(argc, argv, "rovers", "32,1000,5000,10000,18000"));
  const int mounts = std::stoi(arg(argc, argv, "mounts", "1"));
  const int secs = std::stoi(arg(argc, argv, "secs", "10"));
  const int perProc = std::stoi(arg(argc, argv, "per-proc", "6000"));
  const int pairs = std::stoi(arg(argc, argv, "side-by-side", "0"));
  const int floorShard = std::stoi(arg(argc, argv, "floor-shard", "2048"));
  std::printf("%d mount point(s), one source each, %zu-byte frames at %d/s, %d s windows, %u cores\n", mounts,
              kFrame, kFramesPerSec, secs, std::thread::hardware_concurrency());
  std::printf("| server | rovers | connected | CPU (cores) | RSS per rover (KiB) | p50 (ms) | p99 (ms) | max (ms) | "
              "frames seen/sent |\n|---|---|---|---|---|---|---|---|---|\n");
  Row last;
  for (int n : steps) {
    const int m = std::min(mounts, n);
    if (pairs <= 0) {
      last = runStep("caster", n, m, secs, perProc, argv[0], floorShard);
      printRow("caster", last);
      continue;
    }
    std::vector<double> p99[2], p50[2], cpu[2];
    for (int k = 0; k < pairs; ++k) {
      for (int side = 0; side < 2; ++side) {
        const Row r = runStep(side == 0 ? "caster" : "floor", n, m, secs, perProc, argv[0], floorShard);
        printRow(side == 0 ? "caster" : "floor", r);
        p50[side].push_back(r.window.p50);
        p99[side].push_back(r.window.p99);
        cpu[side].push_back(r.window.cores);
        if (side == 0) last = r;
      }
    }
    std::printf("| medians of %d, caster / floor | %d | | %.3f / %.3f = %.2fx | | %.2f / %.2f = %.2fx | "
                "%.2f / %.2f = %.2fx | | |\n",
                pairs, n, median(cpu[0]), median(cpu[1]), median(cpu[0]) / median(cpu[1]), median(p50[0]),
                median(p50[1]), median(p50[0]) / median(p50[1]), median(p99[0]), median(p99[1]),
                median(p99[0]) / median(p99[1]));
    std::fflush(stdout);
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
  if (mode == "floor") runFloor(argc, argv);
  if (mode == "rovers") return runRovers(argc, argv);
  return runLoad(argc, argv);
}
