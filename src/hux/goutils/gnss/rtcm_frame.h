// The RTCM 3 frame around a message: 0xD3, 6 zero bits, the 10-bit payload
// length, the payload and the CRC-24Q of head and payload. Helpers for the
// frame encoders of this package; no state, thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

// Longest payload and the frame buffer size the frame decoder works with.
inline constexpr int64_t RtcmMaxPayload = 1023;
inline constexpr int64_t RtcmFrameLimit = RtcmMaxPayload + 16;

// Makes the builder hold at least off + len bytes, zeroes bytes off to
// off + len and writes the head 0xD3 0 0 at off. REQUIRES: off >= 0,
// len <= RtcmFrameLimit.
void BeginRtcmFrame(utils::BytesBuilder& b, int64_t off, int64_t len);

// Writes the payload length n into the head at off and the CRC-24Q behind
// the payload, and cuts the builder right after it. Returns the frame
// length n + 6. REQUIRES: the builder holds off + n + 6 bytes.
int64_t EndRtcmFrame(utils::BytesBuilder& b, int64_t off, int64_t n);

// The payload of a received frame: the bytes after the head, no further
// than the head's length when the frame holds that many.
std::string_view RtcmFramePayload(std::string_view frame);

}  // namespace gnss
