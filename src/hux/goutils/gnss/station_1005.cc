/*
 * Reads and writes the fixed 152-bit message by bit offsets from start, with coordinates as signed
 * 38-bit counts of 0.1 mm. Reader and writer repeat the same offsets, so a change to one needs the
 * same change in the other.
 */
#include "hux/goutils/gnss/station_1005.h"

#include <cmath>

#include "hux/goutils/gnss/codec_log.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/rtcm_frame.h"
#include "hux/goutils/utils/convert_numbers.h"

namespace gnss {
namespace {

double Coordinate(std::string_view buf, int64_t p) { return utils::Round64(GetBitI64(buf, p, 38) * 0.0001, 5); }

// floor(m x 10000 + 0.5); coordinates beyond any 38-bit value write 0.
int64_t CoordinateCount(double m) {
  // Halves go up, below zero too: -2.5 counts become -2.
  const double v = std::floor(m * 10000 + 0.5);
  // NaN fails this comparison too and gives 0, so the cast sees only values that int64_t can hold.
  return std::fabs(v) < 1e15 ? static_cast<int64_t>(v) : 0;
}

}  // namespace

int64_t DecodeRtcm1005V1(Gnss1005Rec& rec, std::string_view buf, int64_t start) {
  // One check covers the whole message and comes before the first store, so a failed call leaves
  // rec unchanged.
  if (!HasBits(buf, start, Rtcm1005Bits)) {
    CodecLog().LogPrintf(LogLevelError, "解码rtcm,msm出现了异常:bit field %d+%d past %d bytes", start,
                         Rtcm1005Bits, buf.size());
    return -1;
  }
  auto u = [&](int64_t p, int64_t w) { return GetBitU64(buf, start + p, w); };
  rec.MsgId = static_cast<uint16_t>(u(0, 12));
  rec.StaId = static_cast<uint16_t>(u(12, 12));
  rec.ItrfYear = static_cast<int64_t>(u(24, 6));
  rec.SysIndicators = static_cast<uint8_t>(u(30, 4));
  // Each coordinate takes 38 bits, which puts the following fields at 34 + 38 = 72 and 74 + 38 =
  // 112, and the end at 114 + 38 = 152.
  rec.EcefX = Coordinate(buf, start + 34);
  rec.OscillatorInd = static_cast<uint8_t>(u(72, 1));
  rec.ReservedBit = static_cast<uint8_t>(u(73, 1));
  rec.EcefY = Coordinate(buf, start + 74);
  rec.QuarterCycleInd = static_cast<uint8_t>(u(112, 2));
  rec.EcefZ = Coordinate(buf, start + 114);
  return start + Rtcm1005Bits;
}

int64_t EncodeRtcm1005(const Gnss1005Rec& rec, std::span<char> buf, int64_t start) {
  auto put = [&](int64_t p, int64_t w, uint64_t v) { SetBitU64(buf, start + p, w, v); };
  put(0, 12, 1005);
  put(12, 12, rec.StaId);
  put(24, 6, static_cast<uint64_t>(rec.ItrfYear));
  put(30, 4, rec.SysIndicators);
  SetBitI64(buf, start + 34, 38, CoordinateCount(rec.EcefX));
  put(72, 1, rec.OscillatorInd);
  put(73, 1, rec.ReservedBit);
  SetBitI64(buf, start + 74, 38, CoordinateCount(rec.EcefY));
  put(112, 2, rec.QuarterCycleInd);
  SetBitI64(buf, start + 114, 38, CoordinateCount(rec.EcefZ));
  return start + Rtcm1005Bits;
}

int64_t EncodeRtcm1005_ALL(const Gnss1005Rec& rec, utils::BytesBuilder& b, int64_t off) {
  // 152 bits are 19 bytes; the 3-byte header and 3-byte CRC make the frame 25.
  RtcmFrameBuf f(Rtcm1005Bits / 8);
  EncodeRtcm1005(rec, f.Payload(), 0);
  return f.Put(b, off);
}

}  // namespace gnss
