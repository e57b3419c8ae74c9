// Observation epochs from the real station capture (testdata/rtcm): the
// whole capture decoded into epochs (reused epoch object, and a new one
// per epoch), and each epoch converted into a raw epoch and packed as MSM4
// frames, the way a re-encoding front end serves a rover.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "hux/goutils/gnss/epoch_packer.h"
#include "hux/goutils/gnss/station_capture_testing.h"
#include "hux/goutils/gnss/sv_epoch_convert.h"
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"

namespace {

// Runs the whole capture through one decoder per iteration, with newFlag choosing between a reused
// epoch object and a new one per epoch. The decoder outlives the iterations, so its setup is not
// timed.
void DecodeCapture(benchmark::State& state, int8_t newFlag) {
  const std::string capture = gnss::testing::ReadStationCapture();
  if (capture.empty()) {
    state.SkipWithError("testdata/rtcm/station-a.rtcm3 not found");
    return;
  }
  auto dec = gnss::NewGnssSVEpochRtcmDecoder();
  dec->EpochNewFlag = newFlag;
  int64_t epochs = 0;
  dec->OnEpochFunc = [&](const std::shared_ptr<gnss::GnssSVEpoch>&, int) { ++epochs; };
  for (auto _ : state) {
    dec->InputBuf(capture);
    // Ends the pass before the same capture is fed again from its start.
    dec->InputDone();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.size()));
  // The callback has counted epochs over all passes, so the total is divided by time only.
  state.counters["epochs/s"] = benchmark::Counter(static_cast<double>(epochs), benchmark::Counter::kIsRate);
}

void BM_SvEpochDecodeCaptureReused(benchmark::State& state) { DecodeCapture(state, 0); }
void BM_SvEpochDecodeCaptureNewEpochs(benchmark::State& state) { DecodeCapture(state, 1); }
BENCHMARK(BM_SvEpochDecodeCaptureReused);
BENCHMARK(BM_SvEpochDecodeCaptureNewEpochs);

// Decodes the capture once up front, then times only the conversion and packing of one epoch per
// iteration.
void BM_SvEpochToMsm4Frames(benchmark::State& state) {
  std::vector<std::shared_ptr<gnss::GnssSVEpoch>> epochs;
  auto dec = gnss::NewGnssSVEpochRtcmDecoder();
  // The epochs are kept after the callback returns, so each must be its own object; with a reused
  // one the list would hold the same epoch many times.
  dec->EpochNewFlag = 1;
  dec->OnEpochFunc = [&](const std::shared_ptr<gnss::GnssSVEpoch>& e, int) { epochs.push_back(e); };
  dec->InputBuf(gnss::testing::ReadStationCapture());
  // Also guards the modulo below, which needs at least one epoch.
  if (epochs.empty()) {
    state.SkipWithError("testdata/rtcm/station-a.rtcm3 not found");
    return;
  }
  gnss::RtcmRawObsEpoch raw;
  int64_t frames = 0, bytes = 0;
  size_t next = 0;
  for (auto _ : state) {
    gnss::GnssSVEpoch& e = *epochs[next];
    // Goes round the list, so three epochs are taken as 0, 1, 2, 0 and so on, and the figures
    // average over the capture.
    next = (next + 1) % epochs.size();
    raw.MsmType = 4;
    gnss::GnssSvEpoch2RtcmEpoch(e, raw, nullptr, gnss::OnSingalConvert2RtcmQx, nullptr);
    gnss::RtcmRawEpochEncodRtcmMsm4_0(raw, nullptr, 1, nullptr, [&](uint16_t, std::string f) {
      ++frames;
      bytes += static_cast<int64_t>(f.size());
    });
    // The raw epoch is reused, so it is emptied before the next conversion fills it; MsmType is
    // set again on each pass.
    raw.Clean();
  }
  state.SetBytesProcessed(bytes);
  state.counters["epochs/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // A plain average with no rate flag: 400 frames in 100 iterations show as 4.
  state.counters["frames/epoch"] =
      benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SvEpochToMsm4Frames);

}  // namespace
