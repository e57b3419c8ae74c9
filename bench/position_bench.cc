// Position plugins on one core, per request point: a frame conversion by
// the offset grid, the velocity grid and the S2 offset tables, the bias
// conversion around the S2 tables, and the region lookups, each over 1024
// rover positions in the fixtures' area (114-115E, 30-31N) in turn. The
// front ends call them on the rovers' reader threads for every new
// request point.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "corekit/clock.h"
#include "corekit/factory/factory.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/gis/geodesy.h"
#include "pkg/itrf/offset_plg.h"
#include "pkg/itrf/register.h"
#include "pkg/itrf/s2_offset_plg.h"
#include "pkg/itrf/velocity_plg.h"
#include "pkg/vrsregion/region_set.h"

namespace {

// The null check matters because building a std::string from a null pointer is undefined. Without
// the variable the path is relative to the working directory: "regions/r1.json" gives
// testdata/position/regions/r1.json.
std::string fixturePath(const std::string& name) {
  const char* dir = std::getenv("QUORIN_TESTDATA");
  return std::string(dir != nullptr ? dir : "testdata") + "/position/" + name;
}

// A file that cannot be opened gives an empty string, not an error.
std::string fixtureText(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Point {
  double lat, lng;
  std::array<double, 3> xyz;
};

// The fixed seed gives each benchmark the same points, so their figures compare. The bounds stay
// 0.05 degrees inside the fixtures' area.
std::vector<Point> roverPoints() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> lat(30.05, 30.95), lng(114.05, 114.95), h(0, 500);
  std::vector<Point> out;
  for (int i = 0; i < 1024; ++i) {
    // Braced initialisers run left to right, so latitude is drawn before longitude, and height
    // after both; another order would change the points.
    Point p{lat(rng), lng(rng), {}};
    p.xyz = gis::PosiLatLngH2EcefXyz(p.lat, p.lng, h(rng));
    out.push_back(p);
  }
  return out;
}

// Builds a plugin by its registered name and loads conf, a JSON text, into it. Registration comes
// first so that the factory can find the name. T must match the class behind that name, or the
// cast yields a null pointer.
template <class T>
std::shared_ptr<T> plug(const std::string& type, const std::string& conf) {
  itrf::Register();
  auto [obj, err] = factory::CreateInstance(type, corekit::MakeArgs(std::string("bench")));
  auto p = std::dynamic_pointer_cast<T>(std::any_cast<corekit::ObjectPtr>(obj));
  auto [c, perr] = wrapper::NewSVFromBuf(conf);
  p->ReloadConf(c);
  return p;
}

void BM_FrameOffsetConversion(benchmark::State& state) {
  // The outline lists longitude before latitude and leaves 0.15 degrees around the rover points
  // (113.9 against 114.05), so all of them lie inside.
  auto p = plug<itrf::VrsITRFOffsetPlg>("gnss.vrs.itrf.offset", R"({"local-file":")" +
                                                                   fixturePath("itrf2008_offset.txt") +
                                                                   R"(","coverage-outline":"113.9 29.9,115.1 29.9,115.1 31.1,113.9 31.1"})");
  const auto pts = roverPoints();
  size_t i = 0;
  for (auto _ : state) {
    // The counter runs on across iterations and the remainder wraps it: with 1024 points, the
    // 1025th call uses point 0 again.
    const auto& q = pts[i++ % pts.size()].xyz;
    benchmark::DoNotOptimize(p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, {}));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameOffsetConversion);

void BM_VelocityConversion(benchmark::State& state) {
  auto p = plug<itrf::VrsITRFVelocityPlg>("gnss.vrs.itrf.velocity",
                                          R"({"local-file":")" + fixturePath("itrf2008_velocity.txt") + R"("})");
  const auto pts = roverPoints();
  // Taken once before the loop, so reading the clock is not timed and every conversion gets the
  // same time.
  const corekit::Args at = corekit::MakeArgs(corekit::Now());
  size_t i = 0;
  for (auto _ : state) {
    const auto& q = pts[i++ % pts.size()].xyz;
    benchmark::DoNotOptimize(p->ItrfOffset({}, q[0], q[1], q[2], 3, 4, at));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VelocityConversion);

void BM_S2FrameOffsetConversion(benchmark::State& state) {
  auto p = plug<itrf::PlgS2ItrfOffset>("plgs.s2itrf.offset",
                                       R"({"localFile":")" + fixturePath("itrf2008_s2offset.txt") + R"("})");
  const auto pts = roverPoints();
  // Built ahead of the loop to keep the map's construction out of the timing.
  const corekit::StrMap codes{{"srcItrf", "3"}, {"dstItrf", "0"}};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(p->ConvertXyz(pts[i++ % pts.size()].xyz, codes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_S2FrameOffsetConversion);

void BM_RegionLookup(benchmark::State& state) {
  vrsregion::vrsRegions set;
  for (const char* id : {"r1", "2"}) {
    set.AddRegionDetail(id, fixtureText(std::string("regions/") + id + ".json"), [](const std::string&) {});
  }
  const auto pts = roverPoints();
  size_t i = 0;
  for (auto _ : state) {
    const Point& q = pts[i++ % pts.size()];
    // GetRegionID takes longitude first, GetRequestBlh latitude first; both are doubles, so a swap
    // would still compile.
    benchmark::DoNotOptimize(set.GetRegionID(q.lng, q.lat));
    benchmark::DoNotOptimize(set.GetRequestBlh(q.lat, q.lng, 10));
  }
  // One item is a point with both lookups, not a single call.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegionLookup);

}  // namespace
