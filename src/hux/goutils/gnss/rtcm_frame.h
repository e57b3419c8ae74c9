// The RTCM 3 frame around a message: 0xD3, 6 zero bits, the 10-bit payload
// length, the payload and the CRC-24Q of head and payload. Helpers for the
// frame encoders of this package; no state, thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

// Longest payload and the frame buffer size the frame decoder works with.
inline constexpr int64_t RtcmMaxPayload = 1023;
inline constexpr int64_t RtcmFrameLimit = RtcmMaxPayload + 16;

// A frame assembled outside the builder: the encoder writes the payload
// into Payload(), then Put adds head and CRC and copies the frame in.
class RtcmFrameBuf {
 public:
  // Room for n zeroed payload bytes. REQUIRES: 0 <= n <= RtcmMaxPayload.
  explicit RtcmFrameBuf(int64_t n);
  std::span<char> Payload() { return {buf_ + 3, n_}; }
  // Writes the frame at byte off of b (zero bytes fill a gap before it)
  // and cuts what followed; returns the frame length n + 6.
  int64_t Put(utils::BytesBuilder& b, int64_t off);

 private:
  char buf_[RtcmMaxPayload + 6];
  size_t n_;
};

// The payload of a received frame: the bytes after the head, no further
// than the head's length when the frame holds that many.
std::string_view RtcmFramePayload(std::string_view frame);

}  // namespace gnss
