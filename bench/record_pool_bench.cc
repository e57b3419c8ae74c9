// How the pooled GNSS records scale across threads: every thread runs its
// own epoch decoder over the station capture (testdata/rtcm), or its own
// stream converter re-encoding it whole as MSM4, the way many rover streams
// run on many workers; plus the bare pool Get/Put cycle of an epoch's
// worth of records. Rates are wall-clock totals over all threads.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/strmap.h"
#include "hux/goutils/gnss/gnss_sv_obs_pool.h"
#include "hux/goutils/gnss/raw_obs_pool.h"
#include "hux/goutils/gnss/station_capture_testing.h"
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"
#include "vek-plugs/converter/rtcm3x_converter.h"

namespace {

// Epoch times in the capture; its last epoch, left open, is closed by the
// first of the next pass.
constexpr int kCaptureEpochs = 20;

bool HaveCapture(benchmark::State& state, const std::string& capture) {
  if (capture.empty()) state.SkipWithError("testdata/rtcm/station-a.rtcm3 not found");
  return !capture.empty();
}

void BM_PoolThreadsEpochDecode(benchmark::State& state) {
  const std::string capture = gnss::testing::ReadStationCapture();
  if (!HaveCapture(state, capture)) return;
  auto dec = gnss::NewGnssSVEpochRtcmDecoder();
  dec->OnRtcmBuf = [](uint16_t, std::string_view) { return true; };
  int64_t epochs = 0;
  dec->OnEpochFunc = [&](const std::shared_ptr<gnss::GnssSVEpoch>&, int) { ++epochs; };
  for (auto _ : state) dec->InputBuf(capture);
  state.counters["epochs/s"] = benchmark::Counter(static_cast<double>(epochs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PoolThreadsEpochDecode)->ThreadRange(1, 8)->UseRealTime();

void BM_PoolThreadsConvertMsm4(benchmark::State& state) {
  const std::string capture = gnss::testing::ReadStationCapture();
  if (!HaveCapture(state, capture)) return;
  converter::Rtcm3xConverter c;
  corekit::StrMap m;
  m.URLFormDecode("msmtype=4&SYS=GRCEJ&BD2=1&BD3=1");
  c.UpdateConf(m);
  int64_t out = 0;
  for (auto _ : state) out += static_cast<int64_t>(c.InputBuf(capture).first.size());
  benchmark::DoNotOptimize(out);
  state.counters["epochs/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCaptureEpochs,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PoolThreadsConvertMsm4)->ThreadRange(1, 8)->UseRealTime();

// One epoch's worth: 40 satellites taken, then all given back.
template <class Pool>
void GetPutCycle(benchmark::State& state, Pool& pool) {
  constexpr int kSats = 40;
  std::vector<decltype(pool.Get())> held(kSats);
  for (auto _ : state) {
    for (auto& r : held) r = pool.Get();
    for (auto& r : held) pool.Put(std::move(r));
  }
  state.SetItemsProcessed(state.iterations() * kSats);
}

void BM_PoolThreadsRawSatGetPut(benchmark::State& state) { GetPutCycle(state, gnss::DefaultRtcmRawObsSatPool()); }
void BM_PoolThreadsSvObsGetPut(benchmark::State& state) { GetPutCycle(state, gnss::DefaultGnssSVObsPool()); }
BENCHMARK(BM_PoolThreadsRawSatGetPut)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_PoolThreadsSvObsGetPut)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
