// SuperValue: building a status reply in a pooled tree against single
// nodes, reading a plugin configuration through the getters, and filling
// a tree from a record.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "hux/MyProj/wrapper/super_value.h"

namespace {

// The reply has 16 counters, four mixed scalars and a nested list of eight small objects, so one
// build covers flat keys, a path and array appends.
void BuildStatus(wrapper::SuperValue& sv) {
  for (int i = 0; i < 16; i++) sv.SetKeyValue("counter-" + std::to_string(i), int64_t{i} * 1000);
  sv.SetKeyValues("id", "caster-1", "type", "plgs.aio.caster", "running", true, "rate", 12.5);
  wrapper::SuperValue conns = sv.ForceArrayByPath("conn.list");
  for (int i = 0; i < 8; i++) conns.AppendObject().SetKeyValues("addr", "127.0.0.1:2101", "bytes", int64_t{i});
}

void BM_StatusReply(benchmark::State& state) {
  const bool pooled = state.range(0) != 0;
  for (auto _ : state) {
    wrapper::SuperValue sv = wrapper::NewSVObjectCache(pooled);
    BuildStatus(sv);
    benchmark::DoNotOptimize(sv.AsJSONBytes(true));
    // Clearing inside the loop counts the release of the tree too, which is part of what the
    // pooled and unpooled runs compare.
    sv.Clear();
  }
}
BENCHMARK(BM_StatusReply)->Arg(0)->Arg(1);

void BM_ConfigGetters(benchmark::State& state) {
  // Parsed once before the loop, so only the getters are timed. The interval and the enabled flag
  // are stored as text, so asking for them as int64 and bool starts from a string, while level and
  // gridMaxDisM are JSON numbers.
  auto [conf, err] = wrapper::NewSVFromBuf(
      R"({"addr":":2101","reload-interval-secs":"10","gridMaxDisM":4000.5,"enabled":"true",)"
      R"("cellConfig":{"level":12,"proxy":"socks5://u:p@h:1"},"mountpoints":["A","B","C"]})");
  for (auto _ : state) {
    int64_t sum = conf.AsInt64("reload-interval-secs", 5) + conf.IntByPath("cellConfig.level", 0);
    sum += conf.AsBool("enabled", false) ? 1 : 0;
    sum += static_cast<int64_t>(conf.AsFloat64("gridMaxDisM", 0));
    sum += static_cast<int64_t>(conf.StringByName("addr", "").size() + conf.StringByPath("cellConfig.proxy", "").size());
    sum += conf.ValueByName("mountpoints").Length();
    // Every getter's result goes into sum, so the compiler cannot drop any of the calls.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ConfigGetters);

struct Station {
  std::string Name = "RTCM33_GRCE";
  int64_t Id = 7;
  double Lat = 31.2, Lon = 121.5;
  std::vector<std::string> Tags{"gnss", "ntrip", "vrs"};
  // Pairs each key with a member pointer at compile time. The list is kept by hand: a new member
  // is not described until it is added here.
  static constexpr auto QvFields() {
    return qvsvalue::FieldList(qvsvalue::Field("Name", &Station::Name), qvsvalue::Field("Id", &Station::Id),
                               qvsvalue::Field("Lat", &Station::Lat), qvsvalue::Field("Lon", &Station::Lon),
                               qvsvalue::Field("Tags", &Station::Tags));
  }
};

void BM_FromRecord(benchmark::State& state) {
  // The 32 equal records are built once from the defaults above; the loop times only the filling
  // and clearing of the tree.
  const std::vector<Station> stations(32);
  for (auto _ : state) {
    wrapper::SuperValue sv = wrapper::NewSVObjectCache(true);
    sv.SetKeyValue("stations", stations);
    benchmark::DoNotOptimize(sv.Length());
    sv.Clear();
  }
}
BENCHMARK(BM_FromRecord);

}  // namespace
