// MSM7 decode and encode throughput: a synthetic stream of realistic epochs
// (GPS, GLONASS, Galileo and BeiDou, 30 satellites with 2 or 3 signals) and
// the MSM7 frames of the real station capture (testdata/rtcm, found through
// QUORIN_TESTDATA or from the repository root).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rtcm_bits.h"

namespace {

using gnss::RtcmRawMsm7;

// Satellites times signals must not pass 64, the width of CellMask; the largest shape used here
// has 8 * 3 = 24 cells.
struct SysShape {
  uint16_t msgId;
  int sats;
  std::vector<uint8_t> sigs;
};

// One epoch: 8 GPS, 7 GLONASS, 8 Galileo and 7 BeiDou satellites.
std::vector<RtcmRawMsm7> SyntheticEpoch(uint32_t seed) {
  const SysShape shapes[] = {{1077, 8, {2, 15, 22}}, {1087, 7, {2, 8}}, {1097, 8, {2, 15, 22}}, {1127, 7, {2, 8, 14}}};
  std::mt19937 rng(seed);
  std::vector<RtcmRawMsm7> out;
  for (const SysShape& s : shapes) {
    RtcmRawMsm7& m = out.emplace_back();
    gnss::RtcmRawMsmHeader& h = m.Header;
    h.MsgID = s.msgId;
    h.NaviSys = gnss::MsgIdNaviSys(s.msgId);
    h.StaID = 1234;
    // Seeds 0 to 19 give 345600000 to 345619000, so successive epochs lie 1000 ms apart.
    h.SetTOW(345600000 + seed * 1000);
    // 1127 comes last in shapes, so the flag marks the epoch's final message; a system added after
    // it would need this test moved.
    h.EpochEndFlag = s.msgId == 1127;
    for (int i = 0; i < s.sats; ++i) h.SatMask |= gnss::SatBit(1 + 3 * i);
    h.SatN = static_cast<uint8_t>(s.sats);
    h.SetSigsToMask(s.sigs);
    const int cells = h.SatN * h.SigN;
    // Sets the lowest bits, one per cell: 24 cells give 0xFFFFFF. Shifting a 64-bit value by 64 is
    // undefined, so a full mask is a case of its own.
    h.CellMask = cells == 64 ? ~uint64_t{0} : (uint64_t{1} << cells) - 1;
    h.CellMask &= ~uint64_t{1};  // one signal missing
    // Counted after the bit is cleared, 23 for 24 cells, as CellN bounds the loop that fills the
    // cell arrays.
    h.CellN = static_cast<uint8_t>(gnss::PopCount(h.CellMask));
    for (int i = 0; i < h.SatN; ++i) {
      m.RoughRng1[i] = static_cast<uint8_t>(65 + rng() % 25);
      m.RoughRng2[i] = static_cast<uint16_t>(rng() % 1024);
      m.RoughPhRR[i] = static_cast<int16_t>(static_cast<int>(rng() % 1600) - 800);
      m.ExInfo[i] = static_cast<uint8_t>(rng() % 14);
    }
    for (int j = 0; j < h.CellN; ++j) {
      // Stays within the field's 20 signed bits: -250000 to 249999 against a limit of 524287.
      m.PsRng[j] = static_cast<int32_t>(rng() % 500000) - 250000;
      m.PhRng[j] = static_cast<int32_t>(rng() % 8000000) - 4000000;
      m.LkT[j] = static_cast<uint16_t>(500 + rng() % 200);
      m.HalfAmb[j] = 0;
      m.CNR[j] = static_cast<uint16_t>(560 + rng() % 200);
      m.PhaRR[j] = static_cast<int16_t>(static_cast<int>(rng() % 20000) - 10000);
    }
  }
  return out;
}

// Gives 80 frames, 20 epochs of four messages. Each message gets a fresh builder, so each string
// holds just one.
std::vector<std::string> SyntheticFrames() {
  std::vector<std::string> frames;
  for (uint32_t e = 0; e < 20; ++e) {
    for (RtcmRawMsm7& m : SyntheticEpoch(e)) {
      utils::BytesBuilder b;
      m.EncodeMsm(b, 0);
      frames.push_back(b.String());
    }
  }
  return frames;
}

std::vector<std::string> CaptureMsm7Frames() {
  const char* dir = std::getenv("QUORIN_TESTDATA");
  std::ifstream in(std::string(dir != nullptr ? dir : "testdata") + "/rtcm/station-a.rtcm3", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  std::vector<std::string> out;
  // The smallest frame is 6 bytes, a 3-byte header and a 3-byte CRC, so this bound also covers the
  // reads of s[i + 1] and s[i + 2].
  for (size_t i = 0; i + 6 <= s.size();) {
    // The length is 10 bits: bytes 0x01 0x2C give 256 + 44 = 300, a frame of 306 bytes. The casts
    // stop a signed char from sign-extending.
    const size_t n = (static_cast<uint8_t>(s[i + 1]) & 3) << 8 | static_cast<uint8_t>(s[i + 2]);
    // There is no search for the next preamble: the walk ends at the first byte out of place or at
    // a cut last frame, keeping what it has found.
    if (static_cast<uint8_t>(s[i]) != 0xD3 || i + n + 6 > s.size()) break;
    const std::string f = s.substr(i, n + 6);
    const int64_t msg = gnss::GetRtcmMsgId(f, 24);
    // Message 1007 also ends in 7, so the last digit alone does not prove an MSM7.
    if (gnss::MsgIdNaviSys(msg) != 0 && msg % 10 == 7) out.push_back(f);
    i += n + 6;
  }
  return out;
}

int64_t TotalBytes(const std::vector<std::string>& frames) {
  int64_t n = 0;
  for (const std::string& f : frames) n += static_cast<int64_t>(f.size());
  return n;
}

void Decode(benchmark::State& state, const std::vector<std::string>& frames) {
  if (frames.empty()) {
    state.SkipWithError("no MSM7 frames (testdata/rtcm/station-a.rtcm3 not found)");
    return;
  }
  RtcmRawMsm7 m;
  for (auto _ : state) {
    for (const std::string& f : frames) {
      corekit::Error err = m.DecodeMsm(f);
      benchmark::DoNotOptimize(err);
      benchmark::DoNotOptimize(m.PsRng[0]);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TotalBytes(frames));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames.size()));
}

// The messages are decoded before the timed loop, so only encoding is measured.
void Encode(benchmark::State& state, const std::vector<std::string>& frames) {
  if (frames.empty()) {
    state.SkipWithError("no MSM7 frames (testdata/rtcm/station-a.rtcm3 not found)");
    return;
  }
  std::vector<RtcmRawMsm7> msgs(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) (void)msgs[i].DecodeMsm(frames[i]);
  utils::BytesBuilder b;
  for (auto _ : state) {
    for (RtcmRawMsm7& m : msgs) {
      // All messages share the builder, so it is cleaned before each one; otherwise the output
      // would pile up across passes.
      b.Cleanup();
      benchmark::DoNotOptimize(m.EncodeMsm(b, 0));
    }
    benchmark::ClobberMemory();
  }
  // The byte rate counts the input frames' sizes, not what the encoder wrote.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TotalBytes(frames));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames.size()));
}

// The frames are made as the argument, before the timed loop in Decode or Encode starts.
void BM_Msm7DecodeSynthetic(benchmark::State& state) { Decode(state, SyntheticFrames()); }
void BM_Msm7EncodeSynthetic(benchmark::State& state) { Encode(state, SyntheticFrames()); }
void BM_Msm7DecodeCapture(benchmark::State& state) { Decode(state, CaptureMsm7Frames()); }
void BM_Msm7EncodeCapture(benchmark::State& state) { Encode(state, CaptureMsm7Frames()); }

BENCHMARK(BM_Msm7DecodeSynthetic);
BENCHMARK(BM_Msm7EncodeSynthetic);
BENCHMARK(BM_Msm7DecodeCapture);
BENCHMARK(BM_Msm7EncodeCapture);

}  // namespace
