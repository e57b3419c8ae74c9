// Observation epoch model: filling and resetting a reused epoch the way a
// stream decoder does (30 satellites of four systems, 2 or 3 signals, ids
// arriving out of order), and the satellite-count text of every epoch.
#include <benchmark/benchmark.h>

#include <vector>

#include "hux/goutils/gnss/gnss_sv_epoch.h"

namespace {

struct Cell {
  uint8_t sys;
  uint16_t sat;
  uint8_t slot;
};

std::vector<Cell> EpochCells() {
  const struct {
    uint8_t sys;
    int sats;
    std::vector<uint8_t> slots;
  } shapes[] = {{5, 8, {1, 12, 21}}, {2, 7, {1, 11}}, {3, 8, {3, 9, 6}}, {1, 7, {1, 4, 7}}};
  std::vector<Cell> out;
  for (const auto& s : shapes) {
    for (int i = 0; i < s.sats; i++) {
      // Spread ids so that inserts land in the middle of the lists too.
      const uint16_t sat = static_cast<uint16_t>((i * 7) % 31 + 1);
      for (uint8_t slot : s.slots) out.push_back({s.sys, sat, slot});
    }
  }
  return out;
}

void BM_SvEpochFillAndReset(benchmark::State& state) {
  const std::vector<Cell> cells = EpochCells();
  gnss::GnssSVEpoch e;
  gnss::GnssSVSignal sig;
  for (auto _ : state) {
    e.Reset();
    for (const Cell& c : cells) {
      sig.Reset();
      sig.NaviSys = c.sys;
      sig.SatId = c.sat;
      sig.SigId = c.slot;
      sig.PsV = 2.2e7 + c.sat;
      sig.PhV = 1.1e8 + c.slot;
      sig.Cnr = 45;
      e.SetObsSignal(sig);
    }
    benchmark::DoNotOptimize(e.Valid());
  }
  state.counters["epochs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SvEpochFillAndReset);

void BM_SvEpochStatSatNum(benchmark::State& state) {
  gnss::GnssSVEpoch e;
  for (const Cell& c : EpochCells()) e.SetRoughR(c.sys, c.sat, 0, 2e7);
  for (auto _ : state) benchmark::DoNotOptimize(e.StatSatNum());
}
BENCHMARK(BM_SvEpochStatSatNum);

}  // namespace
