// Frame decoder throughput on the real station capture (testdata/rtcm):
// the whole capture fed as one block, in 1 KB network-sized reads, and one
// byte at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"
#include "hux/goutils/gnss/station_capture_testing.h"

namespace {

// A chunk of npos feeds the whole capture in one call: min(npos, size) is the size, and adding
// npos to 0 puts the index past the end. With 1024, a 2500-byte capture goes in as 1024, 1024 and
// 452 bytes.
void Decode(benchmark::State& state, size_t chunk) {
  const std::string capture = gnss::testing::ReadStationCapture();
  if (capture.empty()) {
    state.SkipWithError("testdata/rtcm/station-a.rtcm3 not found");
    return;
  }
  // One decoder serves all iterations, so its construction is not timed and any state left at the
  // end of a pass meets the start of the next.
  gnss::Rtcm3RawBufDecoder dec;
  int64_t frames = 0;
  dec.OnRtcmBuf = [&](std::string_view) { ++frames; };
  const std::string_view all(capture);
  for (auto _ : state) {
    if (chunk == 1) {
      for (char c : all) dec.InputByte(static_cast<uint8_t>(c));
    } else {
      for (size_t at = 0; at < all.size(); at += chunk) dec.InputBuf(all.substr(at, std::min(chunk, all.size() - at)));
    }
  }
  benchmark::DoNotOptimize(frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.size()));
  // The callback counts over all passes, so the total is not multiplied by the iterations as the
  // bytes are.
  state.SetItemsProcessed(frames);
}

void BM_RtcmFrameDecoderWhole(benchmark::State& state) { Decode(state, std::string::npos); }
void BM_RtcmFrameDecoder1KReads(benchmark::State& state) { Decode(state, 1024); }
void BM_RtcmFrameDecoderByteByByte(benchmark::State& state) { Decode(state, 1); }
BENCHMARK(BM_RtcmFrameDecoderWhole);
BENCHMARK(BM_RtcmFrameDecoder1KReads);
BENCHMARK(BM_RtcmFrameDecoderByteByByte);

}  // namespace
