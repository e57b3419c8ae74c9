// RTCM 3 streams made from fuzz input: good frames with garbage between
// them, so that the decoders behind the framing see frames whose CRC
// holds, which mutating raw bytes would hardly ever give.
//
// The input is a list of segments. A head byte h and a byte n give the
// length ((h & 3) << 8) | n, and that many bytes follow (fewer at the end
// of the input): with bit 7 of h clear they are the payload of a frame,
// else garbage copied as it is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hux/goutils/gnss/rtcm_frame.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace fuzz {

struct RtcmStream {
  std::string bytes;
  std::vector<std::string> frames;  // the good frames, in stream order
  bool preambleInGarbage = false;   // a garbage byte is 0xD3
};

// The frame around a payload of at most gnss::RtcmMaxPayload bytes.
inline std::string RtcmFrameOf(std::string_view payload) {
  gnss::RtcmFrameBuf f(static_cast<int64_t>(payload.size()));
  std::memcpy(f.Payload().data(), payload.data(), payload.size());
  utils::BytesBuilder b;
  f.Put(b, 0);
  return b.String();
}

inline RtcmStream BuildRtcmStream(std::string_view in) {
  RtcmStream s;
  while (in.size() >= 2) {
    const auto head = static_cast<uint8_t>(in[0]);
    const size_t len = std::min<size_t>(((head & 3u) << 8) | static_cast<uint8_t>(in[1]), in.size() - 2);
    const std::string_view part = in.substr(2, len);
    in.remove_prefix(2 + len);
    if (head & 0x80) {
      s.bytes.append(part);
      s.preambleInGarbage |= part.find('\xD3') != std::string_view::npos;
    } else {
      s.frames.push_back(RtcmFrameOf(part));
      s.bytes.append(s.frames.back());
    }
  }
  return s;
}

}  // namespace fuzz
