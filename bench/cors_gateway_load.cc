// Load tool of the CORS gateway (run by hand): "plgs.corsplus.gw" in a
// process of its own with an account plugin that admits everyone, one
// data source whose request opens an NTRIP client per rover to a relay
// caster ("caster", in a process of its own) fed by one source with
// 600-byte frames 10 times a second; rovers spread over processes and
// 127.0.0.x source addresses log in, send one GGA and read. Every rover
// costs the gateway two connections: its own and its upstream's. Per rover
// count one row: rovers served, the gateway's CPU (cores) and RSS per
// rover, and the latency from the source's write to the frame's arrival
// at the rover's socket through caster and gateway (p50, p99, max),
// beside the relay caster's own CPU, the p99 up to the rover process's
// read and the rover processes' CPU.
//
//   cors_gateway_load [--rovers=100,1000,4000,9000] [--secs=10]
//                     [--per-proc=6000] [--gateway=PATH] [--caster=PATH]
//                     [--window-cmd=CMD]
//
// --gateway and --caster run that server of another build of this tool
// (an older tree, say) under this build's rovers and other server, so two
// builds' gateways meet the same load. --window-cmd runs CMD by sh as the
// window opens, with the gateway's pid in PID and the seconds to cover in
// SECS, and waits for it after the window: to count the gateway's events
// (perf stat of system calls, page faults, allocations), which a loaded
// machine changes far less than times.
//
// Every socket is on loopback; every step ends within its window plus a
// few seconds and closes what it started.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <any>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "front_load.h"
#include "load_procs.h"
#include "pkg/corsplusgw/gw_plugin.h"
#include "pkg/corsplusgw/register.h"
#include "pkg/vekcomm/contracts.h"
#include "pkg/vekcomm/register.h"
#include "vek-plugs/sp/ntrip/register.h"
#include "vek-plugs/sp/ntripcaster/register.h"

namespace {

using load::arg;

constexpr size_t kFrame = 600;
constexpr int kFramesPerSec = 10;

// Admits every login: the account plugin's own cost is measured apart.
class OpenAuth : public corekit::Object, public vekcomm::Authenticator {
 public:
  std::pair<std::string, corekit::Error> Login(const std::string&) override { return {"", {}}; }
  void Logout(const std::string&) override {}
  std::pair<std::string, corekit::Error> Ping(const std::string&) override { return {"", {}}; }
};

int runFront(int argc, char** argv) {
  load::raiseFileLimit();
  ntripcaster::Register();
  ntrip::Register();
  vekcomm::Register();
  corsplusgw::Register();
  factory::RegisterCreateFunc("bench.auth", [](const corekit::Args&) {
    return std::pair<std::any, corekit::Error>{corekit::ObjectPtr(std::make_shared<OpenAuth>()), {}};
  });
  if (plgbase::PlgCheckReloadFromJSONStr(R"({"id":"auth","type":"bench.auth"})").err) return 1;
  // The session id in the client's user name: one upstream connection per rover.
  const std::string conf =
      R"({"id":"gw","type":"plgs.corsplus.gw","conf":{"addr":"127.0.0.1:)" + arg(argc, argv, "port", "2101") +
      R"(","auth":"auth","sessionAttrTempl":"src=cors","srcList":[{"id":"cors","list":[{"id":"c1","connstr":)"
      R"("request={{gga}}&sub.conntype=ntripclient&sub.user={{sid}}&sub.connstr=ntrip://127.0.0.1:)" +
      arg(argc, argv, "upstream", "2102") + R"(/M0"}]}]}})";
  if (plgbase::PlgCheckReloadFromJSONStr(conf).err) return 1;
  auto plg = std::dynamic_pointer_cast<corsplusgw::CasterGWPlg>(plgbase::FindPlug("gw"));
  while (!plg->Adapter() || plg->Adapter()->ListenAddr().empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  load::readyUntilEof();
}

int runRovers(int argc, char** argv) {
  load::RoverSpec spec;
  spec.head = [](int) { return load::roverLoginHead(); };
  spec.accepted = [](int i) { return load::ggaLine(20 + 0.001 * i, 114.4); };
  spec.frame = kFrame;
  return load::runRovers(argc, argv, spec);
}

struct Row {
  int rovers = 0, connected = 0;
  double upstreamCores = 0;
  load::Window window;
  uint64_t expected = 0;
};

// Where each server of a step comes from: this tool or another build's.
struct Builds {
  std::string gateway = "/proc/self/exe", caster = "/proc/self/exe";
  std::string windowCmd;  // none: nothing runs beside the window
};

// Runs cmd by sh with the gateway's pid in PID and the seconds to cover
// in SECS; -1 when there is none.
pid_t startWindowCmd(const std::string& cmd, pid_t gateway, int secs) {
  if (cmd.empty()) return -1;
  const pid_t p = fork();
  if (p == 0) {
    setenv("PID", std::to_string(gateway).c_str(), 1);
    setenv("SECS", std::to_string(secs).c_str(), 1);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return p;
}

Row runStep(int rovers, int secs, int perProc, const char* self, const Builds& builds) {
  Row row;
  row.rovers = rovers;
  const uint16_t upPort = load::freePort();
  load::Child up = load::spawn({self, "caster", "--port=" + std::to_string(upPort)}, builds.caster);
  const uint16_t port = load::freePort();
  load::Child front = load::spawn(
      {self, "front", "--port=" + std::to_string(port), "--upstream=" + std::to_string(upPort)}, builds.gateway);
  if (load::readLine(up).rfind("ready", 0) != 0 || load::readLine(front).rfind("ready", 0) != 0) {
    std::fprintf(stderr, "the caster or the gateway did not start\n");
    load::reap(front);
    load::reap(up);
    return row;
  }
  load::Sources source(upPort, 1, kFrame, kFramesPerSec);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long rssIdle = load::rssOf(front.pid);
  std::vector<load::Child> procs = load::spawnRovers(self, port, rovers, perProc, {});
  for (load::Child& p : procs) {
    int ready = 0, failed = 0;
    std::sscanf(load::readLine(p).c_str(), "ready %d %d", &ready, &failed);
    row.connected += ready;
  }
  // Each request binds its upstream at the rover's first GGA and waits
  // half a second on the rover's lane before it sends.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double upCpu0 = load::cpuOf(up.pid);
  // The window opens a second from now: the count spans it and that second.
  const pid_t cmd = startWindowCmd(builds.windowCmd, front.pid, secs + 1);
  row.window = load::measureWindow(front.pid, rssIdle, rovers, procs, 1'000'000'000, secs);
  if (cmd > 0) waitpid(cmd, nullptr, 0);
  row.upstreamCores = (load::cpuOf(up.pid) - upCpu0) / (secs + 1);
  row.expected = static_cast<uint64_t>(row.connected) * kFramesPerSec * secs;
  for (load::Child& p : procs) load::reap(p);
  load::reap(front);
  load::reap(up);
  return row;
}

int runLoad(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::vector<int> steps = load::intList(arg(argc, argv, "rovers", "100,1000,4000,9000"));
  const int secs = std::stoi(arg(argc, argv, "secs", "10"));
  const int perProc = std::stoi(arg(argc, argv, "per-proc", "6000"));
  Builds builds;
  builds.gateway = arg(argc, argv, "gateway", builds.gateway);
  builds.caster = arg(argc, argv, "caster", builds.caster);
  builds.windowCmd = arg(argc, argv, "window-cmd", "");
  std::printf("one source, %zu-byte frames at %d/s through a relay caster and the gateway, %d s windows, %u cores\n",
              kFrame, kFramesPerSec, secs, std::thread::hardware_concurrency());
  std::printf("| rovers | served | gateway CPU (cores) | RSS per rover (KiB) | p50 (ms) | p99 (ms) | max (ms) | "
              "caster CPU (cores) | frames seen/sent | p99 to the read (ms) | rover CPU (cores) |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (int n : steps) {
    Row r = runStep(n, secs, perProc, argv[0], builds);
    std::printf("| %d | %d | %.3f | %.1f | %.2f | %.2f | %.2f | %.3f | %llu/%llu | %.2f | %.3f |\n", r.rovers,
                r.connected, r.window.cores, r.window.rssPerRoverKiB, r.window.p50, r.window.p99, r.window.maxMs,
                r.upstreamCores, static_cast<unsigned long long>(r.window.samples),
                static_cast<unsigned long long>(r.expected), r.window.readP99, r.window.roverCores);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "caster") load::runRelayCaster(argc, argv);
  if (mode == "front") return runFront(argc, argv);
  if (mode == "rovers") return runRovers(argc, argv);
  return runLoad(argc, argv);
}
