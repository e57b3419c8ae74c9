/*
 * Reads single fields and epoch times straight out of a received message at a given bit position.
 * Lengths are tested with HasBits before the reads, so short input comes back as -1, a default
 * record or the zero time, not as an exception.
 */
#include "hux/goutils/gnss/rtcm_bits.h"

#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/navi_sys.h"

namespace gnss {

int64_t GetBitI64(std::string_view bytes, int64_t p, int64_t w) {
  uint64_t v = GetBitU64(bytes, p, w);
  // Widths 0 and 64 skip the shift, which would be undefined there. A 38-bit field with its top
  // bit set gets bits 38 to 63 filled with ones.
  if (w >= 1 && w <= 63 && ((v >> (w - 1)) & 1)) v |= ~0ull << w;
  return static_cast<int64_t>(v);
}

int64_t GetRtcmMsgId(std::string_view bytes, int64_t p) {
  if (!HasBits(bytes, p, 12)) return -1;
  return static_cast<int64_t>(GetBitU64(bytes, p, 12));
}

namespace {

bool IsMsmRange(int64_t m) { return m >= 1070 && m <= 1229; }

// Epoch time in GPS ms of the 30-bit MSM time field at bit p.
int64_t EpochMs(std::string_view bytes, int64_t p, uint8_t sys) {
  switch (sys) {
    case NaviSysBDS:
      return static_cast<int64_t>(GetBitU64(bytes, p, 30)) + BdsGpsOffsetMs;
    case NaviSysGLO: {
      const auto day = static_cast<int64_t>(GetBitU64(bytes, p, 3));
      const auto tod = static_cast<int64_t>(GetBitU64(bytes, p + 3, 27));
      // Day 2 with 5000 ms gives 2 * DayMs + 5000 - GloGpsOffsetMs; early on day 0 the result is
      // negative.
      return day * DayMs + tod - GloGpsOffsetMs;
    }
    default:
      return static_cast<int64_t>(GetBitU64(bytes, p, 30));
  }
}

}  // namespace

RtcmBufInfo ExtractInfoFromRtcmBuf(std::string_view bytes, int64_t p) {
  RtcmBufInfo r;
  const int64_t m = GetRtcmMsgId(bytes, p);
  // 12 bits of number, 12 of station, 30 of time and the flag at bit 54 make 55.
  if (m < 0 || (IsMsmRange(m) && !HasBits(bytes, p, 55))) return r;
  r.MsgId = m;
  r.NaviSys = MsgIdNaviSys(m);
  if (!IsMsmRange(m)) return r;
  r.StaId = static_cast<uint16_t>(GetBitU64(bytes, p + 12, 12));
  r.EpochMs = EpochMs(bytes, p + 24, r.NaviSys);
  r.MultiMsg = static_cast<int64_t>(GetBitU64(bytes, p + 54, 1));
  return r;
}

corekit::Time DecodeRtcmBufTime(std::string_view bytes, int64_t p, uint8_t sys, const corekit::Time& ref) {
  if (!HasBits(bytes, p, 54)) return corekit::Time();
  const corekit::Time r = ref.IsZero() ? GetNowGPST() : ref;
  switch (sys) {
    case NaviSysBDS:
      return TOW2Time(r, static_cast<int64_t>(GetBitU64(bytes, p + 24, 30)) + BdsGpsOffsetMs);
    case NaviSysGLO:
      // Skips the three day bits at p + 24.
      return GloTOD2Time(r, static_cast<int64_t>(GetBitU64(bytes, p + 27, 27)));
    default:
      return TOW2Time(r, static_cast<int64_t>(GetBitU64(bytes, p + 24, 30)));
  }
}

}  // namespace gnss
