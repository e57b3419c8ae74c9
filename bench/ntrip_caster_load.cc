// Load tool of the NTRIP caster (run by hand, or by "make bench"): a relay
// caster ("caster", the relay runner) in a process of its own, one source
// per mount point sending 600-byte frames 10 times a second, and rovers
// spread over several processes and 127.0.0.x source addresses, each
// process holding at most --per-proc of them: every process raises its
// open-file limit to the hard one (20,000 here, which bounds the rovers of
// one server: the caster keeps a tenth of its descriptors from accepted
// connections, so it holds about 17,950), and each source address has its
// own ephemeral ports. For
// every rover count it prints one row:
// rovers connected, the server's CPU a login (from the first connect to a
// second after the last reply), its CPU (cores, its process alone) and RSS
// per rover, the rover processes' CPU, the latency from the source's write
// to the arrival of each frame's last byte at the rover's socket (p50,
// p99, p99.9, max) and the p99 up to the rover process's read of it, then
// the CPU projected to 50,000 rovers.
// With --side-by-side=N each rover count runs N times against the caster
// and N times against the floor relay (floor_relay.h: the least relay,
// --floor-threads writers, one a core by default, each writing every chunk
// to its own shard of rovers), alternating, and a row of medians and
// the caster's ratios to the floor follows, then a summary line (rovers,
// RSS a rover, login CPU, p99 and CPU against the floor). --other=PATH adds the caster
// of another build of this tool (an older tree, say) to each round.
//
//   ntrip_caster_load [--rovers=32,1000,5000,10000,17000] [--mounts=1]
//                     [--secs=10] [--per-proc=6000]
//                     [--side-by-side=0] [--floor-threads=cores] [--other=PATH]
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
  double loginUs = 0;  // the server's CPU a login, from the connect to a second after the last reply
  load::Window window;
  uint64_t expected = 0;
};

// "floor --threads=": the floor relay on 127.0.0.1 until the step ends.
[[noreturn]] void runFloor(int argc, char** argv) {
  load::raiseFileLimit();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at = load::addrOf("127.0.0.1", 0);
  socklen_t len = sizeof at;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || listen(fd, 4096) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
    _exit(1);
  }
  static load::FloorRelay relay(static_cast<size_t>(std::stoi(arg(argc, argv, "threads", "1"))));
  std::thread([fd] { relay.Run(fd); }).detach();
  load::readyUntilEof("127.0.0.1:" + std::to_string(ntohs(at.sin_port)));
}

// A server of the step: "caster" or "floor" of this tool, or "other", the
// caster of the build at exe.
struct Server {
  std::string name, mode, exe;
};

Row runStep(const Server& server, int rovers, int mounts, int secs, int perProc, const char* self, int floorThreads) {
  Row row;
  row.rovers = rovers;
  load::Child caster = load::spawn({self, server.mode, "--threads=" + std::to_string(floorThreads)}, server.exe);
  const std::string ready = load::readLine(caster);
  const size_t colon = ready.rfind(':');
  if (ready.rfind("ready ", 0) != 0 || colon == std::string::npos) {
    std::fprintf(stderr, "the %s did not start\n", server.name.c_str());
    load::reap(caster);
    return row;
  }
  const auto port = static_cast<uint16_t>(std::stoi(ready.substr(colon + 1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long rssIdle = load::rssOf(caster.pid);
  const double cpuBeforeLogins = load::cpuOf(caster.pid);
  std::vector<load::Child> procs = load::spawnRovers(
      self, port, rovers, perProc, {"--mounts=" + std::to_string(mounts), "--total=" + std::to_string(rovers)});
  for (load::Child& p : procs) {
    int ready = 0, failed = 0;
    std::sscanf(load::readLine(p).c_str(), "ready %d %d", &ready, &failed);
    row.connected += ready;
  }
  // Every rover is subscribed once its reply is out; give the lanes a moment.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (row.connected > 0) row.loginUs = (load::cpuOf(caster.pid) - cpuBeforeLogins) / row.connected * 1e6;
  {
    load::Sources sources(port, mounts, kFrame, kFramesPerSec);
    row.window = load::measureWindow(caster.pid, rssIdle, rovers, procs, 2'000'000'000, secs);
    row.expected = static_cast<uint64_t>(row.connected) * kFramesPerSec * secs;
  }
  for (load::Child& p : procs) load::reap(p);
  load::reap(caster);
  return row;
}

void printRow(const std::string& name, const Row& r) {
  const load::Window& w = r.window;
  std::printf("| %s | %d | %d | %.1f | %.3f | %.3f | %.1f | %.3f | %.3f | %.3f | %.3f | %.3f | %llu/%llu |\n",
              name.c_str(), r.rovers, r.connected, r.loginUs, w.cores, w.roverCores, w.rssPerRoverKiB, w.p50, w.p99,
              w.p999, w.maxMs, w.readP99,
              static_cast<unsigned long long>(w.samples), static_cast<unsigned long long>(r.expected));
  std::fflush(stdout);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int runLoad(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::vector<int> steps = load::intList(arg(argc, argv, "rovers", "32,1000,5000,10000,17000"));
  const int mounts = std::stoi(arg(argc, argv, "mounts", "1"));
  const int secs = std::stoi(arg(argc, argv, "secs", "10"));
  const int perProc = std::stoi(arg(argc, argv, "per-proc", "6000"));
  const int pairs = std::stoi(arg(argc, argv, "side-by-side", "0"));
  const int floorThreads =
      std::stoi(arg(argc, argv, "floor-threads", std::to_string(std::thread::hardware_concurrency())));
  const std::string other = arg(argc, argv, "other", "");
  std::printf("%d mount point(s), one source each, %zu-byte frames at %d/s, %d s windows, %u cores\n", mounts,
              kFrame, kFramesPerSec, secs, std::thread::hardware_concurrency());
  std::printf("| server | rovers | connected | login CPU (us) | CPU (cores) | rover procs' CPU | RSS per rover (KiB) | "
              "p50 (ms) | p99 (ms) | p99.9 (ms) | max (ms) | p99 to read (ms) | frames seen/sent |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  const std::string self = "/proc/self/exe";
  std::vector<Server> servers{{"caster", "caster", self}};
  if (!other.empty()) servers.push_back({"other", "caster", other});
  servers.push_back({"floor", "floor", self});
  Row last;
  for (int n : steps) {
    const int m = std::min(mounts, n);
    if (pairs <= 0) {
      last = runStep(servers[0], n, m, secs, perProc, argv[0], floorThreads);
      printRow("caster", last);
      continue;
    }
    struct Figures {
      std::vector<double> login, cpu, p50, p99, p999, rss;
    };
    std::vector<Figures> fig(servers.size());
    for (int k = 0; k < pairs; ++k) {
      for (size_t side = 0; side < servers.size(); ++side) {
        const Row r = runStep(servers[side], n, m, secs, perProc, argv[0], floorThreads);
        printRow(servers[side].name, r);
        fig[side].login.push_back(r.loginUs);
        fig[side].rss.push_back(r.window.rssPerRoverKiB);
        fig[side].cpu.push_back(r.window.cores);
        fig[side].p50.push_back(r.window.p50);
        fig[side].p99.push_back(r.window.p99);
        fig[side].p999.push_back(r.window.p999);
        if (side == 0) last = r;
      }
    }
    // Every server against the floor, and the caster against the other build.
    auto ratios = [&](size_t a, size_t b) {
      auto ratio = [&](const std::vector<double>& x, const std::vector<double>& y) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f / %.3f = %.2fx", median(x), median(y), median(x) / median(y));
        return std::string(text);
      };
      std::printf("| medians of %d, %s / %s | %d | | %s | %s | | | %s | %s | %s | | | |\n", pairs,
                  servers[a].name.c_str(), servers[b].name.c_str(), n, ratio(fig[a].login, fig[b].login).c_str(),
                  ratio(fig[a].cpu, fig[b].cpu).c_str(), ratio(fig[a].p50, fig[b].p50).c_str(),
                  ratio(fig[a].p99, fig[b].p99).c_str(), ratio(fig[a].p999, fig[b].p999).c_str());
    };
    for (size_t side = 0; side + 1 < servers.size(); ++side) ratios(side, servers.size() - 1);
    if (servers.size() > 2) ratios(0, 1);
    // The step in one line: the caster's memory, and its login, latency and
    // CPU against the floor run beside it.
    const Figures& c = fig[0];
    const Figures& f = fig.back();
    std::printf("summary: rovers=%d rss_per_rover_kib=%.1f login_cpu_us=%.0f (%.2fx floor) p99_ms=%.3f (%.2fx floor) "
                "cpu_cores=%.3f (%.2fx floor)\n",
                n, median(c.rss), median(c.login), median(c.login) / median(f.login), median(c.p99),
                median(c.p99) / median(f.p99), median(c.cpu), median(c.cpu) / median(f.cpu));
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
