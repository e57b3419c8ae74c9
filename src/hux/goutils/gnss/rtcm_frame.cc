#include "hux/goutils/gnss/rtcm_frame.h"

#include <algorithm>

#include "hux/goutils/utils/crc24q.h"

namespace gnss {

void BeginRtcmFrame(utils::BytesBuilder& b, int64_t off, int64_t len) {
  static constexpr char kZeros[RtcmFrameLimit] = {};
  b.CheckSize(off, len);
  b.Replace(off, std::string_view(kZeros, static_cast<size_t>(len)));
  b.Replace(off, "\xD3");
}

int64_t EndRtcmFrame(utils::BytesBuilder& b, int64_t off, int64_t n) {
  b.SetBitU64(off, 14, 10, static_cast<uint64_t>(n));
  const uint32_t crc = utils::CRC24QBuf(b.Buff(off, n + 3));
  b.SetBitU64(off + 3 + n, 0, 24, crc);
  if (b.Len() > off + n + 6) b.Delete2End(off + n + 6);
  return n + 6;
}

std::string_view RtcmFramePayload(std::string_view frame) {
  if (frame.size() <= 3) return {};
  const size_t n = ((static_cast<uint8_t>(frame[1]) & 0x03) << 8) | static_cast<uint8_t>(frame[2]);
  return frame.substr(3, std::min(n, frame.size() - 3));
}

}  // namespace gnss
