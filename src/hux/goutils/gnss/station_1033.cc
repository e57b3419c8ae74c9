/*
 * Walks the message with one moving bit position, since counted texts leave no fixed offsets after
 * the first. In the decoder, text() is built on bits(), and both advance p only over what they
 * have checked; in the encoder, EncodeBufStr advances the position it is given. The frame function
 * encodes into a stack buffer first because the payload length is known only afterwards.
 */
#include "hux/goutils/gnss/station_1033.h"

#include <algorithm>

#include "corekit/format.h"
#include "corekit/hex.h"
#include "hux/goutils/gnss/codec_log.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/rtcm_frame.h"

namespace gnss {

std::string Gnss1033Rec::String() const {
  return corekit::Sprintf(
      "[%d],StationID:%d,AntennaDescriptor:%s, %d,AntennaSerialNumber:%s,Receiver(type/firmware/serial):%s,%s,%s",
      MsgId, StaId, AntennaDescriptor, SetupID, AntennaSerialNumber, ReceiverTypeDescriptor, ReceiverFirmwareVersion,
      ReceiverSerialNumber);
}

std::string Gnss1033Rec::String0() const {
  return corekit::Sprintf(
      "StaId:%d,AntennaDescriptor:%s, %d,AntennaSerialNumber:%s,Receiver(type/firmware/serial):%s,%s,%s", StaId,
      AntennaDescriptor, SetupID, AntennaSerialNumber, ReceiverTypeDescriptor, ReceiverFirmwareVersion,
      ReceiverSerialNumber);
}

namespace {

void LogShort(std::string_view buf, int64_t p, int64_t w) {
  CodecLog().LogPrintf(LogLevelError, "解码rtcm,msm出现了异常:bit field %d+%d past %d bytes", p, w, buf.size());
}

}  // namespace

int64_t DecodeRtcm1033(Gnss1033Rec& rec, std::string_view buf, int64_t start) {
  int64_t p = start;
  bool failed = false;
  // Each reader reports false when its field runs past the buffer.
  auto bits = [&](int64_t w, uint64_t& v) {
    if (!HasBits(buf, p, w)) {
      LogShort(buf, p, w);
      return false;
    }
    v = GetBitU64(buf, p, w);
    p += w;
    return true;
  };
  auto text = [&](std::string& out) {
    uint64_t n = 0;
    if (!bits(8, n)) return false;
    // An overlong text is still read to its full count, so p lands on the next field and the rest
    // decodes; failed turns the final result into -1.
    if (n > Rtcm1033MaxText) {
      CodecLog().LogPrintf(LogLevelError, "[解码异常]字符超过31:%s", corekit::BufToHexStr(buf, 0, ""));
      failed = true;
    }
    // Checked before out is touched: a text that runs past the end leaves the old value in place.
    if (!HasBits(buf, p, static_cast<int64_t>(n) * 8)) {
      LogShort(buf, p, static_cast<int64_t>(n) * 8);
      return false;
    }
    out.resize(n);
    for (uint64_t i = 0; i < n; ++i, p += 8) out[i] = static_cast<char>(GetBitU64(buf, p, 8));
    return true;
  };
  uint64_t v = 0;
  if (!bits(12, v)) return -1;
  rec.MsgId = static_cast<uint16_t>(v);
  if (!bits(12, v)) return -1;
  rec.StaId = static_cast<uint16_t>(v);
  if (!text(rec.AntennaDescriptor) || !bits(8, v)) return -1;
  rec.SetupID = static_cast<uint8_t>(v);
  // The order is the wire order, and || stops at the first field that does not fit.
  if (!text(rec.AntennaSerialNumber) || !text(rec.ReceiverTypeDescriptor) || !text(rec.ReceiverFirmwareVersion) ||
      !text(rec.ReceiverSerialNumber)) {
    return -1;
  }
  return failed ? -1 : p;
}

void EncodeBufStr(std::span<char> buf, int64_t& pos, std::string_view text, int max, int countBits) {
  // A negative max counts as 0; cast to size_t as it is, it would become a huge limit.
  const auto k = static_cast<int64_t>(std::min<size_t>(static_cast<size_t>(std::max(max, 0)), text.size()));
  SetBitU64(buf, pos, countBits, static_cast<uint64_t>(k));
  pos += countBits;
  for (int64_t i = 0; i < k; ++i, pos += 8) {
    // pos moves on even for bytes that do not fit, so it can end past the buffer, and the count
    // already written still gives k.
    if (HasBits(std::string_view(buf.data(), buf.size()), pos, 8)) {
      SetBitU64(buf, pos, 8, static_cast<uint8_t>(text[static_cast<size_t>(i)]));
    }
  }
}

int64_t EncodeRtcm1033(const Gnss1033Rec& rec, std::span<char> buf, int64_t start) {
  int64_t p = start;
  SetBitU64(buf, p, 12, 1033);
  SetBitU64(buf, p + 12, 12, rec.StaId);
  p += 24;
  EncodeBufStr(buf, p, rec.AntennaDescriptor, Rtcm1033MaxText, 8);
  SetBitU64(buf, p, 8, rec.SetupID);
  p += 8;
  EncodeBufStr(buf, p, rec.AntennaSerialNumber, Rtcm1033MaxText, 8);
  EncodeBufStr(buf, p, rec.ReceiverTypeDescriptor, Rtcm1033MaxText, 8);
  EncodeBufStr(buf, p, rec.ReceiverFirmwareVersion, Rtcm1033MaxText, 8);
  EncodeBufStr(buf, p, rec.ReceiverSerialNumber, Rtcm1033MaxText, 8);
  return p;
}

int64_t EncodeRtcm1033_ALL(const Gnss1033Rec& rec, utils::BytesBuilder& b, int64_t off) {
  // Message number and station id (3 bytes), 5 counts, the setup id and 5 x 31 bytes of text make
  // 164, the longest frame less 6 bytes of header and CRC.
  char payload[Rtcm1033MaxFrame - 6] = {};
  const int64_t n = (EncodeRtcm1033(rec, payload, 0) + 7) / 8;
  RtcmFrameBuf f(n);
  std::copy_n(payload, n, f.Payload().data());
  return f.Put(b, off);
}

}  // namespace gnss
