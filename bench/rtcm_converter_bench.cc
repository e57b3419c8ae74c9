// Stream converter "converter.rtcm3x" throughput: the benchmark plugin's
// sample epoch and the real station capture (testdata/rtcm) fed in 512-byte
// chunks, re-encoded as MSM4 and as MSM7 with every system kept.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "hux/goutils/gnss/station_capture_testing.h"
#include "pkg/vektest/sample_epoch.h"
#include "vek-plugs/converter/rtcm3x_converter.h"

namespace {

std::string sampleEpoch() {
  std::string s;
  for (const auto& f : vektest::SampleEpochFrames()) s += f;
  return s;
}

void Convert(benchmark::State& state, const std::string& input, int epochsPerInput, const char* conf) {
  if (input.empty()) {
    state.SkipWithError("testdata/rtcm/station-a.rtcm3 not found");
    return;
  }
  converter::Rtcm3xConverter c;
  corekit::StrMap m;
  m.URLFormDecode(conf);
  c.UpdateConf(m);
  const std::string_view all(input);
  constexpr size_t kChunk = 512;
  int64_t out = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < all.size(); at += kChunk) {
      out += static_cast<int64_t>(c.InputBuf(all.substr(at, std::min(kChunk, all.size() - at))).first.size());
    }
  }
  benchmark::DoNotOptimize(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["epochs"] = benchmark::Counter(static_cast<double>(state.iterations()) * epochsPerInput,
                                                benchmark::Counter::kIsRate);
}

constexpr const char* kMsm4 = "msmtype=4&SYS=GRCEJ&BD2=1&BD3=1";
constexpr const char* kMsm7 = "msmtype=7&SYS=GRCEJ&BD2=1&BD3=1";
// Epoch times in the capture; its last epoch, left open, is closed by the
// first of the next pass.
constexpr int kCaptureEpochs = 20;

void BM_Rtcm3xSampleEpochMsm4(benchmark::State& state) { Convert(state, sampleEpoch(), 1, kMsm4); }
void BM_Rtcm3xSampleEpochMsm7(benchmark::State& state) { Convert(state, sampleEpoch(), 1, kMsm7); }
void BM_Rtcm3xCaptureMsm4(benchmark::State& state) {
  Convert(state, gnss::testing::ReadStationCapture(), kCaptureEpochs, kMsm4);
}
void BM_Rtcm3xCaptureMsm7(benchmark::State& state) {
  Convert(state, gnss::testing::ReadStationCapture(), kCaptureEpochs, kMsm7);
}
BENCHMARK(BM_Rtcm3xSampleEpochMsm4);
BENCHMARK(BM_Rtcm3xSampleEpochMsm7);
BENCHMARK(BM_Rtcm3xCaptureMsm4);
BENCHMARK(BM_Rtcm3xCaptureMsm7);

}  // namespace
