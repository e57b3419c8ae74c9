#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "corekit/bit_access.h"
#include "hux/goutils/utils/bytes_builder.h"
#include "hux/goutils/utils/crc24q.h"

namespace {

std::string RandomBytes(size_t n) {
  std::mt19937 rng(1);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Consecutive fields over a buffer of n bytes, widths mixed as an MSM body
// mixes them.
struct Field {
  int64_t p, w;
};

std::vector<Field> Fields(size_t n) {
  static constexpr int64_t kWidths[] = {1, 4, 5, 10, 12, 15, 20, 22, 24, 30, 38, 64};
  std::vector<Field> out;
  for (int64_t p = 0, i = 0;; ++i) {
    const int64_t w = kWidths[i % std::size(kWidths)];
    if (p + w > static_cast<int64_t>(n) * 8) break;
    out.push_back({p, w});
    p += w;
  }
  return out;
}

int64_t FieldBytes(const std::vector<Field>& f) { return (f.back().p + f.back().w) / 8; }

void BM_GetBitU64(benchmark::State& state) {
  const std::string buf = RandomBytes(1024);
  const std::vector<Field> fields = Fields(buf.size());
  for (auto _ : state) {
    uint64_t acc = 0;
    for (const Field& f : fields) acc += corekit::GetBitU64(buf, f.p, f.w);
    benchmark::DoNotOptimize(acc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FieldBytes(fields));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fields.size()));
}
BENCHMARK(BM_GetBitU64);

void BM_BuilderGetBitI(benchmark::State& state) {
  utils::BytesBuilder b;
  b.AppendStr(RandomBytes(1024));
  std::vector<Field> fields = Fields(static_cast<size_t>(b.Len()));
  for (Field& f : fields) f.w = std::min<int64_t>(f.w, 32);
  for (auto _ : state) {
    int64_t acc = 0;
    for (const Field& f : fields) acc += b.GetBitI(0, f.p, f.w);
    benchmark::DoNotOptimize(acc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FieldBytes(Fields(1024)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fields.size()));
}
BENCHMARK(BM_BuilderGetBitI);

void BM_BuilderSetBitU64(benchmark::State& state) {
  utils::BytesBuilder b;
  b.CheckSize(0, 1024);
  const std::vector<Field> fields = Fields(static_cast<size_t>(b.Len()));
  uint64_t v = 0x9E3779B97F4A7C15ull;
  for (auto _ : state) {
    for (const Field& f : fields) b.SetBitU64(0, f.p, f.w, v++);
    benchmark::DoNotOptimize(b.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FieldBytes(fields));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fields.size()));
}
BENCHMARK(BM_BuilderSetBitU64);

void BM_CRC24Q(benchmark::State& state) {
  const std::string buf = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(utils::CRC24QBuf(buf));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CRC24Q)->Arg(25)->Arg(256)->Arg(1029)->Arg(65536);

}  // namespace
