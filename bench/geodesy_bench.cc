// Rover position path on one core: a GGA sentence parsed and checked, then
// its cell looked up, for 4096 distinct rovers in turn. The goal is 2 M
// sentences a second (50,000 rovers at 1 Hz under 3% of a core).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hux/goutils/gis/gga_position.h"
#include "hux/goutils/gis/nmea.h"
#include "pkg/geohash/cell_maker.h"
#include "pkg/s2u/cell_maker.h"
#include "pkg/vekcomm/nmea_gga_decoder.h"
#include "pkg/vekcomm/vek_cell_maker.h"

namespace {

std::vector<std::string> RoverSentences() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lat(18, 53), lng(73, 135), h(-20, 3000);
  std::vector<std::string> out;
  for (int i = 0; i < 4096; ++i) {
    gis::NMEA rec;
    rec.InitNMEA0183();
    rec.SetLat(lat(rng));
    rec.SetLng(lng(rng));
    rec.SetHeight(h(rng));
    out.push_back(rec.Encode());
  }
  return out;
}

// Parses and checks each sentence with one record per connection, as the
// front ends do, and hands the position to cell (when given).
void ParseThen(benchmark::State& state, vekcomm::VrsCellMaker* cell) {
  const std::vector<std::string> lines = RoverSentences();
  gis::NMEA rec;
  std::array<double, 3> blh{};
  size_t i = 0;
  int64_t refused = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ & (lines.size() - 1)];
    if (gis::ReadGGAPosition(rec, line, blh) != gis::GGAStatus::kOK) ++refused;
    if (cell) benchmark::DoNotOptimize(cell->GetCell(blh[0], blh[1], blh[2]));
    benchmark::DoNotOptimize(blh);
  }
  if (refused) state.SkipWithError("a rover sentence was refused");
  state.SetItemsProcessed(state.iterations());
}

template <class Maker, class... A>
void WithMaker(benchmark::State& state, A... a) {
  Maker maker(a...);
  ParseThen(state, &maker);
}

void BM_GGAParse(benchmark::State& state) { ParseThen(state, nullptr); }
void BM_GGAParseVekCell(benchmark::State& state) { WithMaker<vekcomm::VekCellMaker>(state, 4.0); }
void BM_GGAParseS2Cell(benchmark::State& state) { WithMaker<s2u::S2CellMaker>(state, 12); }
void BM_GGAParseGeohashCell(benchmark::State& state) { WithMaker<geohash::CellGeoHashMakerV2>(state, int64_t{8}); }

// The whole road from the connection's bytes: the stream decoder cuts the
// sentence, then parse, check and cell.
void BM_GGABytesToVekCell(benchmark::State& state) {
  const std::vector<std::string> lines = RoverSentences();
  std::vector<std::string> wire;
  for (const std::string& l : lines) wire.push_back(l + "\r\n");
  vekcomm::NmeaGGADecoder dec;
  vekcomm::VekCellMaker cell(4.0);
  gis::NMEA rec;
  std::array<double, 3> blh{};
  size_t i = 0;
  int64_t cells = 0;
  for (auto _ : state) {
    for (char c : wire[i++ & (wire.size() - 1)]) {
      if (dec.InputByte(static_cast<uint8_t>(c)) != 1) continue;
      if (gis::ReadGGAPosition(rec, dec.GetGGA(), blh) != gis::GGAStatus::kOK) continue;
      benchmark::DoNotOptimize(cell.GetCell(blh[0], blh[1], blh[2]));
      ++cells;
    }
  }
  if (cells != static_cast<int64_t>(state.iterations())) state.SkipWithError("a rover sentence was lost");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GGAParse);
BENCHMARK(BM_GGAParseVekCell);
BENCHMARK(BM_GGAParseS2Cell);
BENCHMARK(BM_GGAParseGeohashCell);
BENCHMARK(BM_GGABytesToVekCell);

}  // namespace
