// Reference-station position, RTCM 3 messages 1005 and 1006 (1006 adds
// an antenna height, which is neither read nor written here). Caller-owned
// records and buffers; no state, thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

struct Gnss1005Rec {
  uint16_t MsgId = 0;  // as read: 1005 or 1006
  uint16_t StaId = 0;
  int64_t ItrfYear = 0;
  uint8_t SysIndicators = 0;  // GPS, GLONASS, Galileo, reference station: high to low of 4 bits
  uint8_t OscillatorInd = 0;
  uint8_t ReservedBit = 0;
  uint8_t QuarterCycleInd = 0;
  double EcefX = 0;  // metres, 0.1 mm resolution
  double EcefY = 0;
  double EcefZ = 0;
};

// Bits of the 1005 payload (the first 152 bits of a 1006).
inline constexpr int64_t Rtcm1005Bits = 152;

// Reads the message at bit start; returns start + 152, or -1 (logged)
// when the buffer is shorter. Coordinates are rounded to 5 decimals.
int64_t DecodeRtcm1005V1(Gnss1005Rec& rec, std::string_view buf, int64_t start);
// Writes a 1005 (whatever MsgId holds) at bit start; returns start + 152.
// REQUIRES: the buffer holds start + 152 bits.
int64_t EncodeRtcm1005(const Gnss1005Rec& rec, std::span<char> buf, int64_t start);
// Writes the whole 25-byte frame at byte off, cutting what followed;
// returns 25.
int64_t EncodeRtcm1005_ALL(const Gnss1005Rec& rec, utils::BytesBuilder& b, int64_t off);

}  // namespace gnss
