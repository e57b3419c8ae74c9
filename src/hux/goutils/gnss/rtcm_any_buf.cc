/*
 * Packs a message number and opaque bytes into an RTCM 3 frame and takes them apart again. Both
 * encoders go through an RtcmFrameBuf, whose Put adds head and CRC.
 */
#include "hux/goutils/gnss/rtcm_any_buf.h"

#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/rtcm_frame.h"

namespace gnss {

bool DecodeGnssRtcmAny(GnssRtcmAnyBuf& rec, std::string_view frame) {
  // A frame whose length field disagrees with its size is cut or corrupt.
  if (frame.size() < 8 || RtcmFramePayload(frame).size() + 6 != frame.size()) return false;
  rec.MsgID = static_cast<uint16_t>(GetBitU64(frame, 24, 12));
  rec.Flag = static_cast<uint8_t>(GetBitU64(frame, 36, 1));
  // Three head bytes, two for number and flag, and three of CRC surround the data: an 11-byte
  // frame yields 3 bytes from offset 5.
  rec.DataBuf.assign(frame.substr(5, frame.size() - 8));
  return true;
}

int64_t EncodeGnssRtcmAny(const GnssRtcmAnyBuf& rec, utils::BytesBuilder& b, int64_t off) {
  const auto n = static_cast<int64_t>(rec.DataBuf.size());
  // Must precede the buffer: its constructor clamps to 1023 bytes, and a longer copy would run
  // past them.
  if (n > RtcmAnyMaxData) return 0;
  RtcmFrameBuf f(n + 2);
  const std::span<char> payload = f.Payload();
  SetBitU64(payload, 0, 12, rec.MsgID);
  rec.DataBuf.copy(payload.data() + 2, rec.DataBuf.size());
  return f.Put(b, off);
}

std::pair<std::string, corekit::Error> EncodeGnssRtcmAnyBuf(const GnssRtcmAnyBuf& rec) {
  if (static_cast<int64_t>(rec.DataBuf.size()) > RtcmAnyMaxData) {
    return {"", corekit::NewError("数据超过RTCM运行的长度:1021")};
  }
  utils::BytesBuilder b;
  EncodeGnssRtcmAny(rec, b, 0);
  return {b.String(), corekit::Error()};
}

}  // namespace gnss
