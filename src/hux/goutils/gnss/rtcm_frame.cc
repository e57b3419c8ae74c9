/*
 * Builds a frame in a fixed buffer and copies it into a byte builder, and finds the payload of a
 * received one. The payload has to be written before Put, which computes the CRC over it.
 */
#include "hux/goutils/gnss/rtcm_frame.h"

#include <algorithm>
#include <cstring>

#include "hux/goutils/utils/crc24q.h"

namespace gnss {

RtcmFrameBuf::RtcmFrameBuf(int64_t n) : n_(static_cast<size_t>(std::clamp<int64_t>(n, 0, RtcmMaxPayload))) {
  std::memset(buf_, 0, n_ + 6);
}

int64_t RtcmFrameBuf::Put(utils::BytesBuilder& b, int64_t off) {
  buf_[0] = '\xD3';
  buf_[1] = static_cast<char>((n_ >> 8) & 0x03);
  buf_[2] = static_cast<char>(n_ & 0xFF);
  // Covers head and payload, so the length bytes must be set by now.
  const uint32_t crc = utils::CRC24QBuf(std::string_view(buf_, n_ + 3));
  buf_[n_ + 3] = static_cast<char>(crc >> 16);
  buf_[n_ + 4] = static_cast<char>(crc >> 8);
  buf_[n_ + 5] = static_cast<char>(crc);
  const auto len = static_cast<int64_t>(n_ + 6);
  b.CheckSize(off, 0);
  b.Replace(off, std::string_view(buf_, n_ + 6));
  if (b.Len() > off + len) b.Delete2End(off + len);
  return len;
}

std::string_view RtcmFramePayload(std::string_view frame) {
  if (frame.size() <= 3) return {};
  const size_t n = ((static_cast<uint8_t>(frame[1]) & 0x03) << 8) | static_cast<uint8_t>(frame[2]);
  // A truncated frame yields the bytes it has.
  return frame.substr(3, std::min(n, frame.size() - 3));
}

}  // namespace gnss
