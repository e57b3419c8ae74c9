// MSM4 and MSM7 packing of one epoch of four systems and 30 satellites
// (GPS 8, GLONASS 7, Galileo 8, BeiDou 7, with 2 or 3 signals): messages
// per second, frames handed to a callback that keeps their sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hux/goutils/gnss/epoch_packer.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"

namespace {

// Values depend only on the satellite index and signal number, so each run packs the same epoch.
void FillEpoch(gnss::RtcmRawObsEpoch& e) {
  struct Shape {
    uint8_t sys;
    int sats;
    std::vector<uint8_t> sigs;
  };
  const Shape shapes[] = {{gnss::NaviSysGPS, 8, {2, 15, 22}},
                          {gnss::NaviSysGLO, 7, {2, 8}},
                          {gnss::NaviSysGAL, 8, {2, 15, 22}},
                          {gnss::NaviSysBDS, 7, {2, 8, 14}}};
  e.TOW = 345600000;
  for (const Shape& s : shapes) {
    gnss::RtcmRawMsmObs* set = e.CheckGetObs(s.sys);
    set->Header.NaviSys = s.sys;
    set->Header.StaID = 1234;
    for (int i = 0; i < s.sats; ++i) {
      // Spreads the numbers out with gaps: 1, 4, 7 and so on, up to 22 for eight satellites and 19
      // for seven.
      const auto prn = static_cast<uint8_t>(1 + 3 * i);
      gnss::RtcmRawObsSat* r = set->CheckGetSatObs(prn);
      r->Satid = prn;
      // Satellite 2 gets 72 light-milliseconds plus 74 range units; the modulo keeps the second
      // part below 1024 units.
      r->RoughRR = (70 + i) * gnss::LightMs + (37 * i % 1024) * gnss::RoughRangeUnit;
      r->RoughPRR = static_cast<int16_t>(100 * i - 300);
      for (uint8_t sig : s.sigs) {
        // Signal numbers start at 1 and the arrays at 0, so signal 15 fills slot 14.
        r->PsRngV[sig - 1] = 12.5 + i - 0.125 * sig;
        r->PhRngV[sig - 1] = -100.25 + 3 * i + 0.5 * sig;
        r->PhaRR[sig - 1] = static_cast<int16_t>(1000 * i - sig);
        r->LkTV[sig - 1] = 600;
        r->Cnr[sig - 1] = 42.5f;
      }
    }
  }
}

// The epoch is filled once before the timed loop, so its setup stays out of the measured time.
void Pack(benchmark::State& state, int msm) {
  gnss::RtcmRawObsEpoch e;
  FillEpoch(e);
  const gnss::EncodeVars opts;
  int64_t messages = 0, bytes = 0;
  const gnss::MsmFrameFunc onFrame = [&](uint16_t, std::string frame) {
    ++messages;
    bytes += static_cast<int64_t>(frame.size());
  };
  for (auto _ : state) {
    // Any msm other than 4 takes the MSM7 path.
    if (msm == 4) {
      gnss::RtcmRawEpochEncodRtcmMsm4_0(e, &opts, 1, nullptr, onFrame);
    } else {
      gnss::RtcmRawEpochEncodRtcmMsm7(e, opts, nullptr, onFrame);
    }
  }
  // Both counters run across all iterations, so they are passed on without multiplying by the
  // iteration count.
  state.SetItemsProcessed(messages);
  state.SetBytesProcessed(bytes);
}

void BM_MsmPackerMsm4Epoch(benchmark::State& state) { Pack(state, 4); }
void BM_MsmPackerMsm7Epoch(benchmark::State& state) { Pack(state, 7); }
BENCHMARK(BM_MsmPackerMsm4Epoch);
BENCHMARK(BM_MsmPackerMsm7Epoch);

}  // namespace
