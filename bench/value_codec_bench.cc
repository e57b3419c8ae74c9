// BSON, MessagePack and YAML codecs of the value tree on one list of
// 2000 station records (about 300 KB as BSON): writing, and reading into
// a pooled arena with and without views of the input.
#include <benchmark/benchmark.h>

#include <string>

#include "corekit/format.h"
#include "qvsvalue/qv_value.h"
#include "qvsvalue/value_cache.h"

namespace {

using qvsvalue::NodeRef;

// Shared by both builders. "station-%04d" stays four digits wide up to station-1999, so the keys
// are distinct and of equal length; more than 10000 records would widen some of them.
constexpr int kRecords = 2000;

NodeRef Records() {
  NodeRef list = qvsvalue::NewValue(qvsvalue::kObject);
  for (int i = 0; i < kRecords; i++) {
    NodeRef r = list->SetKey(corekit::Sprintf("station-%04d", i), qvsvalue::kObject);
    r->SetKeyString("mountpoint", corekit::Sprintf("RTCM33_GRCE_%d", i));
    r->SetKeyInt("port", 2000 + i % 1000);
    // Cycles through 1, 2, 4 up to 2^39 (549755813888 at i = 39) and starts again at i = 40, so
    // small and large integers are both coded. The int64_t operand is needed: shifting a plain int
    // that far is undefined.
    r->SetKeyInt("bytes", int64_t{1} << (i % 40));
    r->SetKeyDouble("lat", 30.5 + i * 1e-4);
    r->SetKeyBool("enabled", i % 2 == 0);
    r->SetKeyTime("seen", corekit::Time::FromUnix(1700000000 + i, i * 1000));
    NodeRef tags = r->SetKey("tags", qvsvalue::kArray);
    tags->SetIndexString(-1, "gnss");
    tags->SetIndexString(-1, "基准站");
  }
  return list;
}

std::string RecordsYaml() {
  std::string text;
  for (int i = 0; i < kRecords; i++) {
    // Leaner than the tree from Records(): no bytes or seen, enabled always true, and lat is "7.5"
    // for i = 7. YAML throughput is therefore not measured on the same content as the binary
    // codecs.
    text += corekit::Sprintf("station-%04d:\n  mountpoint: RTCM33_GRCE_%d\n  port: %d\n  lat: %d.5\n  enabled: true\n"
                             "  tags:\n    - gnss\n    - 基准站\n",
                             i, i, 2000 + i % 1000, i);
  }
  return text;
}

template <class Write>
void WriteBench(benchmark::State& state, Write write) {
  NodeRef tree = Records();
  std::string out;
  for (auto _ : state) {
    // Leaves exactly one encoding in out, which the byte count after the loop relies on: it
    // multiplies the last size by the iterations.
    out.clear();
    write(tree.get(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

template <class Load>
void ReadBench(benchmark::State& state, const std::string& data, Load load) {
  // One root serves every iteration, so each load after the first meets a root that has been
  // loaded before. With share set, nodes may view data, which the caller keeps alive until after
  // FreeValue.
  NodeRef root = qvsvalue::NewCacheValue(qvsvalue::kObject);
  for (auto _ : state) {
    corekit::Error err = load(root.get(), data);
    if (err) state.SkipWithError(err.Error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  qvsvalue::FreeValue(root.get());
}

void BM_BsonWrite(benchmark::State& state) {
  WriteBench(state, [](qvsvalue::QvValue* v, std::string& out) { v->ToBson(out); });
}
BENCHMARK(BM_BsonWrite);

void BM_BsonRead(benchmark::State& state) {
  std::string data;
  Records()->ToBson(data);
  const bool share = state.range(0) != 0;
  ReadBench(state, data, [share](qvsvalue::QvValue* v, const std::string& d) { return v->LoadFromBson(d, share); });
}
// Registers two runs, share:0 and share:1, which range(0) turns into the flag.
BENCHMARK(BM_BsonRead)->ArgName("share")->Arg(0)->Arg(1);

void BM_MsgPackWrite(benchmark::State& state) {
  WriteBench(state, [](qvsvalue::QvValue* v, std::string& out) { v->ToMsgPack(out); });
}
BENCHMARK(BM_MsgPackWrite);

void BM_MsgPackRead(benchmark::State& state) {
  std::string data;
  Records()->ToMsgPack(data);
  const bool share = state.range(0) != 0;
  ReadBench(state, data, [share](qvsvalue::QvValue* v, const std::string& d) { return v->LoadFromMsgPack(d, share); });
}
BENCHMARK(BM_MsgPackRead)->ArgName("share")->Arg(0)->Arg(1);

void BM_YamlRead(benchmark::State& state) {
  ReadBench(state, RecordsYaml(), [](qvsvalue::QvValue* v, const std::string& d) { return v->LoadFromYaml(d); });
}
BENCHMARK(BM_YamlRead);

}  // namespace
