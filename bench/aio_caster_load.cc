// Load tool of the all-in-one front end (run by hand): "plgs.aio.caster"
// in a process of its own, its traffic-split member the VRS client, whose
// transports are a VRS service inside that process answering every
// request point with a 600-byte response 10 times a second; rovers spread
// over processes and 127.0.0.x source addresses log in, send one GGA and
// read. Neighbouring rovers share a cell (--per-cell of them), so that
// they share one VRS request as a network's users do. Per rover count one
// row: rovers served, logins per second, the front end's CPU (cores) and
// RSS per rover, and the latency from the service's response to the
// rover's read (p50, p99, max).
//
//   aio_caster_load [--rovers=100,1000,5000,18000] [--per-cell=50]
//                   [--secs=10] [--per-proc=6000]
//
// Every socket is on loopback; every step ends within its window plus a
// few seconds and closes what it started. Decode level 0: the rovers get
// the service's bytes, so their write times can be read back.
#include <signal.h>

#include <any>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/subpub/subchannel.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "front_load.h"
#include "load_procs.h"
#include "pkg/aiocaster/aio_plugin.h"
#include "pkg/aiocaster/register.h"
#include "pkg/vekcomm/register.h"
#include "pkg/vekvrs/register.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace {

using load::arg;
using load::nowNs;

constexpr size_t kFrame = 600;
constexpr int kFramesPerSec = 10;

// The VRS service as the stream object of both transports: request frames
// come in through Pub, responses go out on its "DATA".
class BenchVrs : public corekit::Object, public subpub::ISubPub, public corekit::CheckEngineStarter {
 public:
  BenchVrs() {
    // Independent request points: each keeps its own phase in the period,
    // as a VRS service answers each point when its epoch is computed.
    ticker = std::jthread([this](std::stop_token st) {
      std::string frame(35 + kFrame + 4, '\0');
      frame[0] = static_cast<char>(0xDA);
      frame[3] = 'h';
      const int64_t period = 1'000'000'000 / kFramesPerSec, start = nowNs();
      for (int64_t tick = 0; !st.stop_requested(); tick++) {
        std::vector<uint32_t> ids;
        {
          std::lock_guard l(mu);
          ids.assign(points.begin(), points.end());
        }
        if (ids.empty()) load::sleepUntil(start + (tick + 1) * period);
        const auto n = static_cast<int64_t>(ids.size());
        for (int64_t i = 0; i < n; i++) {
          load::sleepUntil(start + tick * period + i * period / n);
          const uint32_t id = ids[static_cast<size_t>(i)];
          for (int k = 0; k < 4; k++) frame[4 + k] = static_cast<char>(id >> (24 - 8 * k));
          const int64_t t = nowNs();
          std::memcpy(frame.data() + 35, &t, 8);
          hub.Pub(sputils::kTopicData, 0, corekit::MakeArgs(int64_t{0}, corekit::Bytes(frame), std::string("bench")));
        }
      }
    });
  }
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override {
    hub.Sub(id, topic, std::move(fn));
  }
  bool Unsub(const std::string& id, const std::string& topic) override { return hub.Unsub(id, topic); }
  // A request frame: "e<id>,week,sow,lon,lat,h,<flag>,<id>".
  int64_t Pub(const std::string&, int64_t, const corekit::Args& args) override {
    const auto* b = args.empty() ? nullptr : std::any_cast<corekit::Bytes>(&args[0]);
    if (!b || b->size() < 8) return -1;
    const std::string body(b->view().substr(3, b->size() - 7));
    const uint32_t id = static_cast<uint32_t>(std::stoul(body.substr(1)));
    const bool stop = body[body.rfind(',') - 1] == '1';
    std::lock_guard l(mu);
    if (stop) {
      points.erase(id);
    } else {
      points.insert(id);
    }
    return 1;
  }
  corekit::Error CheckStart() override { return {}; }

 private:
  subpub::Subchannel hub;
  std::mutex mu;
  std::set<uint32_t> points;  // guarded by mu
  std::jthread ticker;
};

int runFront(int argc, char** argv) {
  load::raiseFileLimit();
  aiocaster::Register();
  vekvrs::Register();
  vekcomm::Register();
  sputils::RegisterSpType({"sp.benchvrs"}, {"addr"}, sputils::ListedKeys({"addr"}), [](const std::string&) {
    return std::any(corekit::ObjectPtr(std::make_shared<BenchVrs>()));
  });
  const std::string conf =
      R"({"id":"aio","type":"plgs.aio.caster","conf":{"addr":"127.0.0.1:)" + arg(argc, argv, "port", "2101") +
      R"(","decodeLvl":0,"cellConfig":"type=vek&km=5","bypass":[{"id":"vrs","default":true,"list":[{"id":"v1",)"
      R"("connstr":"conntype=vekvrs&topic={{blh}}&req.conntype=benchvrs&req.addr=v&resp.conntype=benchvrs&resp.addr=v"}]}]}})";
  if (plgbase::PlgCheckReloadFromJSONStr(conf).err) return 1;
  auto plg = std::dynamic_pointer_cast<aiocaster::CasterGWPlg>(plgbase::FindPlug("aio"));
  while (!plg->Adapter() || plg->Adapter()->ListenAddr().empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  load::readyUntilEof();
}

int runRovers(int argc, char** argv) {
  const int perCell = std::stoi(arg(argc, argv, "per-cell", "50"));
  load::RoverSpec spec;
  spec.head = [](int) { return load::roverLoginHead(); };
  // One cell every 0.1° (about 11 km) of latitude.
  spec.accepted = [perCell](int i) { return load::ggaLine(20 + 0.1 * (i / perCell), 114.4); };
  spec.frame = kFrame;
  return load::runRovers(argc, argv, spec);
}

struct Row {
  int rovers = 0, connected = 0;
  double loginsPerSec = 0;
  load::Window window;
  uint64_t expected = 0;
};

Row runStep(int rovers, int perCell, int secs, int perProc, const char* self) {
  Row row;
  row.rovers = rovers;
  const uint16_t port = load::freePort();
  load::Child front = load::spawn({self, "front", "--port=" + std::to_string(port)});
  if (load::readLine(front).rfind("ready", 0) != 0) {
    std::fprintf(stderr, "the front end did not start\n");
    load::reap(front);
    return row;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long rssIdle = load::rssOf(front.pid);
  std::vector<load::Child> procs =
      load::spawnRovers(self, port, rovers, perProc, {"--per-cell=" + std::to_string(perCell)});
  double slowest = 0;
  for (load::Child& p : procs) {
    int ready = 0, failed = 0;
    double took = 0;
    std::sscanf(load::readLine(p).c_str(), "ready %d %d %lf", &ready, &failed, &took);
    row.connected += ready;
    slowest = std::max(slowest, took);
  }
  row.loginsPerSec = slowest > 0 ? row.connected / slowest : 0;
  // The GGAs go out with the replies: give the upstreams a moment to bind.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  row.window = load::measureWindow(front.pid, rssIdle, rovers, procs, 1'000'000'000, secs);
  row.expected = static_cast<uint64_t>(row.connected) * kFramesPerSec * secs;
  for (load::Child& p : procs) load::reap(p);
  load::reap(front);
  return row;
}

int runLoad(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::vector<int> steps = load::intList(arg(argc, argv, "rovers", "100,1000,5000,18000"));
  const int perCell = std::stoi(arg(argc, argv, "per-cell", "50"));
  const int secs = std::stoi(arg(argc, argv, "secs", "10"));
  const int perProc = std::stoi(arg(argc, argv, "per-proc", "6000"));
  std::printf("%d rovers per cell, one VRS request each, %zu-byte responses at %d/s, %d s windows, %u cores\n", perCell,
              kFrame, kFramesPerSec, secs, std::thread::hardware_concurrency());
  std::printf("| rovers | served | logins/s | front CPU (cores) | RSS per rover (KiB) | p50 (ms) | p99 (ms) | max (ms) | "
              "frames seen/sent |\n|---|---|---|---|---|---|---|---|---|\n");
  for (int n : steps) {
    Row r = runStep(n, perCell, secs, perProc, argv[0]);
    std::printf("| %d | %d | %.0f | %.3f | %.1f | %.2f | %.2f | %.2f | %llu/%llu |\n", r.rovers, r.connected,
                r.loginsPerSec, r.window.cores, r.window.rssPerRoverKiB, r.window.p50, r.window.p99, r.window.maxMs,
                static_cast<unsigned long long>(r.window.samples), static_cast<unsigned long long>(r.expected));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "front") return runFront(argc, argv);
  if (mode == "rovers") return runRovers(argc, argv);
  return runLoad(argc, argv);
}
