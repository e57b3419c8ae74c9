// Generic RTCM 3 frames of the private messages 10 and 11: a 12-bit
// message number, a flag bit, three zero bits and opaque payload bytes.
// Caller-owned records; no state, thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/strmap.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

// Longest payload: the 10-bit length less number and flag.
inline constexpr int64_t RtcmAnyMaxData = 1021;

struct GnssRtcmAnyBuf {
  uint16_t MsgID = 0;
  uint8_t Flag = 0;  // as read; encoders write 0
  std::string DataBuf;

  // DataBuf becomes the map's URL-form text in sorted key order.
  void CopyFrom(const corekit::StrMap& m) { DataBuf = m.URLFormEncode(); }
};

// Splits a complete frame (as the frame decoder delivers it) into the
// record; false, and the record unchanged, for fewer than 8 bytes or a
// length field that does not match the frame's size. The CRC is not
// checked again.
bool DecodeGnssRtcmAny(GnssRtcmAnyBuf& rec, std::string_view frame);
// The frame in new bytes; "数据超过RTCM运行的长度:1021" for a longer payload.
std::pair<std::string, corekit::Error> EncodeGnssRtcmAnyBuf(const GnssRtcmAnyBuf& rec);
// Writes the frame at byte off, cutting what followed; returns its length,
// 0 (nothing written) for a payload over 1021 bytes.
int64_t EncodeGnssRtcmAny(const GnssRtcmAnyBuf& rec, utils::BytesBuilder& b, int64_t off);

}  // namespace gnss
