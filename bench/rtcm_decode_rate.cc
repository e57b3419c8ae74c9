// Decoding rate of an RTCM 3 stream on one core, in three depths: frames
// only (framing and CRC), frames and MSM cells (each MSM4/5/7 frame decoded
// and its cells walked), and whole epochs (the epoch decoder as the caster
// front ends set it up). The input is the station capture repeated, fed in
// 64 KB reads; each depth runs several times and the best is printed, in
// MB per second of the thread's CPU time.
//   rtcm_decode_rate [repeats, default 600] [runs, default 3] [file to write the input to]
// bench/rtcm_side_by_side.sh runs it beside another decoder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <time.h>

#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/station_capture_testing.h"
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"
#include "hux/goutils/gnss/sv_sig_convert.h"

namespace {

constexpr size_t kRead = 64 * 1024;

void Feed(std::string_view input, const std::function<void(std::string_view)>& in) {
  for (size_t at = 0; at < input.size(); at += kRead) in(input.substr(at, kRead));
}

// This thread's CPU time in seconds: on a shared machine it counts the
// decoding, not the waits for a core.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The best of runs passes over bytes of input, in MB per CPU second.
double Best(int runs, size_t bytes, const std::function<void()>& pass) {
  double best = 0;
  for (int r = 0; r < runs; ++r) {
    const double t0 = CpuSeconds();
    pass();
    best = std::max(best, static_cast<double>(bytes) / 1e6 / (CpuSeconds() - t0));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 600;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string capture = gnss::testing::ReadStationCapture();
  if (capture.empty() || repeats < 1 || runs < 1) {
    std::fprintf(stderr, "usage: rtcm_decode_rate [repeats] [runs] [file]; run from the repository root "
                         "(or set QUORIN_TESTDATA) so that testdata/rtcm/station-a.rtcm3 is found\n");
    return 2;
  }
  std::string input;
  input.reserve(capture.size() * static_cast<size_t>(repeats));
  for (int i = 0; i < repeats; ++i) input += capture;
  if (argc > 3) {
    std::ofstream(argv[3], std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
  }

  int64_t frames = 0;
  gnss::Rtcm3RawBufDecoder framer;
  framer.OnRtcmBuf = [&](std::string_view) { ++frames; };
  const double frameRate = Best(runs, input.size(), [&] {
    frames = 0;
    Feed(input, [&](std::string_view b) { framer.InputBuf(b); });
  });

  // Each cell's values are read, as a decoder that hands them on must.
  int64_t cells = 0;
  double cellSum = 0;
  gnss::RtcmRawMsm4 msm4;
  gnss::RtcmRawMsm5 msm5;
  gnss::RtcmRawMsm7 msm7;
  gnss::Rtcm3RawBufDecoder cellFramer;
  cellFramer.OnRtcmBuf = [&](std::string_view f) {
    const int64_t id = gnss::GetRtcmMsgId(f, 24);
    if (gnss::MsgIdNaviSys(id) == gnss::NaviSysNone) return;
    gnss::RtcmRawMsm* m = id % 10 == 4 ? static_cast<gnss::RtcmRawMsm*>(&msm4)
                          : id % 10 == 5 ? static_cast<gnss::RtcmRawMsm*>(&msm5)
                          : id % 10 == 7 ? static_cast<gnss::RtcmRawMsm*>(&msm7)
                                         : nullptr;
    if (m == nullptr || m->DecodeMsm(f)) return;
    m->RangeObs([&](const gnss::RtcmRawSatSigObs& o) {
      ++cells;
      cellSum += o.GetPsRng() + o.GetPhRng() + o.GetPhRR() + o.Cnr + o.LktV + o.HalfAmb;
    });
  };
  const double cellRate = Best(runs, input.size(), [&] {
    cells = 0;
    cellSum = 0;
    Feed(input, [&](std::string_view b) { cellFramer.InputBuf(b); });
  });

  int64_t epochs = 0;
  auto dec = gnss::NewGnssSVEpochRtcmDecoder();
  dec->OnSignConvert = gnss::OnSingalConvertFromRtcm;
  dec->OnRtcmBuf = [](uint16_t, std::string_view) { return true; };
  dec->OnEpochFunc = [&](const std::shared_ptr<gnss::GnssSVEpoch>&, int) { ++epochs; };
  const double epochRate = Best(runs, input.size(), [&] {
    epochs = 0;
    Feed(input, [&](std::string_view b) { dec->InputBuf(b); });
    dec->InputDone();
  });

  std::printf("input %.1f MB (station capture x%d), best of %d\n", static_cast<double>(input.size()) / 1e6, repeats,
              runs);
  std::printf("%-22s %10.1f MB/s  %lld frames\n", "frames", frameRate, static_cast<long long>(frames));
  std::printf("%-22s %10.1f MB/s  %lld cells (sum %.0f)\n", "frames + MSM values", cellRate,
              static_cast<long long>(cells), cellSum);
  std::printf("%-22s %10.1f MB/s  %lld epochs\n", "whole epochs", epochRate, static_cast<long long>(epochs));
  return 0;
}
