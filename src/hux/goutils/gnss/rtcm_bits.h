// Bit fields of RTCM 3 messages (most significant bit first, bit 0 the top
// bit of byte 0) and readers that look into a received frame without
// decoding it: message number, MSM epoch information and epoch time.
//
// Every reader and writer checks the field against the buffer: a field
// past the end throws std::out_of_range instead of touching memory
// outside (a caller error; the message decoders check lengths first and
// report truncated input as errors). The frame readers below never throw.
// No state; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "corekit/bit_access.h"
#include "corekit/time.h"

namespace gnss {

using corekit::GetBitI32;  // width 0 to 32, sign-extended below 32
using corekit::GetBitU64;
using corekit::SetBitI64;  // sign bit from the value, the rest its low bits
using corekit::SetBitU64;  // widths outside 1 to 64 write nothing

// Sign-extended below 64; width 0 gives 0.
int64_t GetBitI64(std::string_view bytes, int64_t p, int64_t w);

// Whether n bits follow bit position p inside the bytes.
inline bool HasBits(std::string_view bytes, int64_t p, int64_t n) {
  return p >= 0 && n >= 0 && p + n <= static_cast<int64_t>(bytes.size()) * 8;
}

// The 12-bit message number at bit p; -1 when fewer than 12 bits follow.
int64_t GetRtcmMsgId(std::string_view bytes, int64_t p);

struct RtcmBufInfo {
  int64_t MsgId = -1;  // -1: the bytes are too short for what the number needs
  uint16_t StaId = 0;
  uint8_t NaviSys = 0;
  int64_t EpochMs = 0;  // GPS ms, not wrapped into the week
  int64_t MultiMsg = 0;
};

// Message number, system and, for numbers 1070 to 1229, station, epoch
// time in GPS milliseconds and the multiple-message bit, read from the
// message starting at bit p. An MSM number needs 55 bits, others 12;
// fewer give MsgId -1 and nothing else.
RtcmBufInfo ExtractInfoFromRtcmBuf(std::string_view bytes, int64_t p);

// The MSM epoch time of the message at bit p as a GPS instant nearest the
// reference (zero: the current GPS time). GLONASS reads the time of day,
// BeiDou shifts by 14 s, other codes take the time of week as it is.
// Fewer than 54 bits give the zero time.
corekit::Time DecodeRtcmBufTime(std::string_view bytes, int64_t p, uint8_t sys, const corekit::Time& ref);

}  // namespace gnss
