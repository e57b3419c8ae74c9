/*
 * Turns a byte stream into CRC-checked frames inside one buffer that the methods share. InputBuf
 * skips garbage and copies payload runs itself, but sends a frame's first four bytes and its last
 * through InputByte to innerInputByte, which judges the frame. Failures go to recover, which feeds
 * the rejected bytes again from a later 0xD3; InputDone does likewise for a cut frame.
 * InputRtcmBuf bypasses this path and overwrites the buffer. The readers at the end work on
 * whatever is held, so call them before feeding more.
 */
#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"

#include <algorithm>
#include <cstring>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/utils/crc24q.h"
#include "hux/goutils/utils/hex_text.h"
#include "hux/goutils/utils/logger.h"

namespace gnss {
namespace {

constexpr uint8_t kPreamble = 0xD3;

uint32_t StoredCrc(const char* end) {
  const auto* t = reinterpret_cast<const uint8_t*>(end - 3);
  return uint32_t{t[0]} << 16 | uint32_t{t[1]} << 8 | t[2];
}

// The mask drops the reserved bits: bytes FC 13 give 0xFC13 & 0x3FF = 0x13, a payload of 19.
uint16_t HeaderLen(const char* frame) {
  return static_cast<uint16_t>(((static_cast<uint8_t>(frame[1]) << 8) | static_cast<uint8_t>(frame[2])) & 0x3FF);
}

}  // namespace

int64_t Rtcm3RawBufDecoder::innerInputByte(uint8_t b) {
  if (decode_step == -1) {
    decode_step = 0;
    size = 0;
    rawlen = 0;
  }
  // The third byte takes the default path, where rawlen is still 0 and 3 != 6 keeps the frame
  // open. With an empty payload the fourth byte is already CRC.
  switch (size) {
    case 0:
      buf[0] = static_cast<char>(b);
      size = 1;
      if (b != kPreamble) decode_step = -1;
      return RtcmFrameMore;
    case 1:
      buf[1] = static_cast<char>(b);
      size = 2;
      reserved = b >> 2;
      return RtcmFrameMore;
    case 3:
      buf[3] = static_cast<char>(b);
      size = 4;
      rawlen = HeaderLen(buf);
      return RtcmFrameMore;
    default:
      break;
  }
  buf[size++] = static_cast<char>(b);
  // A header allows at most 1023 + 6 bytes, below the limit. InputRtcmBuf called mid-frame leaves
  // size already at rawlen + 6, so later bytes miss the equality test below and end here.
  if (size >= RtcmFrameLimit) {
    decode_step = -1;
    return RtcmFrameOverLimit;
  }
  if (size != rawlen + 6) return RtcmFrameMore;
  // Only the step changes: size and buf must survive for recover and GetRawBuf until the next byte
  // resets them.
  decode_step = -1;
  if (utils::CRC24QBuf(std::string_view(buf, size - 3)) != StoredCrc(buf + size)) return RtcmFrameCrcFail;
  if (OnRtcmBuf) OnRtcmBuf(std::string_view(buf, size));
  return RtcmFrameDone;
}

int64_t Rtcm3RawBufDecoder::InputByte(uint8_t b) {
  const int64_t r = innerInputByte(b);
  return r >= 0 ? r : recover(r);
}

int64_t Rtcm3RawBufDecoder::recover(int64_t r) {
  // The bytes still to be fed again, in order: those after a later
  // failure's 0xD3 go before the rest of the earlier run. Every failure
  // gives back fewer bytes than it held, so this ends.
  std::string pending;
  size_t next = 0;
  for (;;) {
    if (r < 0) {
      // Starting at buf + 1 skips the failed frame's own preamble, which would otherwise be found
      // again without end. A failure holding a later 0xD3 is retried unreported.
      const void* p = size > 1 ? std::memchr(buf + 1, kPreamble, size - 1) : nullptr;
      if (p != nullptr) {
        const char* from = static_cast<const char*>(p);
        // A copy is needed because feeding writes from buf[0] again.
        std::string again(from, buf + size - from);
        again.append(pending, next);
        pending = std::move(again);
        next = 0;
      } else {
        reportErr(r);
      }
    }
    if (next == pending.size()) return r;
    r = innerInputByte(static_cast<uint8_t>(pending[next++]));
  }
}

void Rtcm3RawBufDecoder::InputDone() {
  // Each pass gives back fewer bytes than were held, so this ends.
  while (decode_step == 0 && size > 1) {
    const void* p = std::memchr(buf + 1, kPreamble, size - 1);
    // Without this the bytes fed again would be appended to the cut frame instead of starting a
    // new one.
    decode_step = -1;
    if (p == nullptr) break;
    const char* from = static_cast<const char*>(p);
    const std::string again(from, buf + size - from);
    for (char c : again) InputByte(static_cast<uint8_t>(c));
  }
  decode_step = -1;
}

void Rtcm3RawBufDecoder::reportErr(int64_t r) {
  if (!OnErr) return;
  const std::string prefix = Id.empty() ? std::string() : "[" + Id + "]";
  const std::string dump = utils::Binary2Hex(GetRawBuf());
  // Over-limit result -1 reaches the hook as code -3; a CRC failure stays -2.
  if (r == RtcmFrameCrcFail) {
    OnErr(RtcmErrCrc, corekit::Errorf("%sCRC校验失败, rtcmBuf:%s", prefix, dump));
  } else if (rawlen != 0) {
    OnErr(RtcmErrLength, corekit::Errorf("%s数据错误,长度:%d, msgl:%d, 最大允许长度:%d, rtcmBuf:%s", prefix, size,
                                         rawlen, RtcmFrameLimit, dump));
  } else {
    OnErr(RtcmErrLength, corekit::Errorf("%s数据错误,长度:%d, rtcmBuf:%s", prefix, size, dump));
  }
}

void Rtcm3RawBufDecoder::InputBuf(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (decode_step == -1 || size == 0) {
      // Up to the next preamble, as the byte step would drop them: the
      // last dropped byte stays held.
      const void* d = std::memchr(p, kPreamble, end - p);
      const char* at = d != nullptr ? static_cast<const char*>(d) : end;
      if (at > p) {
        buf[0] = at[-1];
        size = 1;
        rawlen = 0;
        decode_step = -1;
        p = at;
        continue;
      }
    } else if (size >= 4 && size + 1 < rawlen + 6) {
      // Inside the payload: all but the frame's last byte go in at once;
      // that one takes the byte step, which checks the frame.
      const size_t n = std::min<size_t>(rawlen + 5 - size, end - p);
      std::memcpy(buf + size, p, n);
      size = static_cast<uint16_t>(size + n);
      p += n;
      continue;
    }
    InputByte(static_cast<uint8_t>(*p++));
  }
}

int64_t Rtcm3RawBufDecoder::InputRtcmBuf(std::string_view bytes, int64_t start, int64_t length) {
  const auto total = static_cast<int64_t>(bytes.size());
  // Subtracting avoids the overflow start + length could cause; the minimum of 6 keeps the header
  // and CRC reads in range.
  if (start < 0 || length < 6 || start > total - length) return RtcmFrameOverLimit;
  const char* frame = bytes.data() + start;
  if (static_cast<uint8_t>(frame[0]) != kPreamble) return RtcmFrameOverLimit;
  const uint16_t n = HeaderLen(frame);
  if (length != n + 6) return RtcmFrameOverLimit;
  const uint32_t crc = utils::CRC24QBuf(std::string_view(frame, length - 3));
  const uint32_t stored = StoredCrc(frame + length);
  if (crc != stored) {
    if (OnErr || OutputWarning) {
      const std::string text = corekit::Sprintf("CRC校验失败,%d!=%d, rtcmBuf:%v", crc, stored,
                                                corekit::Bytes(std::string_view(frame, length)));
      if (OnErr) {
        OnErr(RtcmErrCrc, corekit::Error(text));
      } else {
        utils::AppLogger().Warnf("%s", text);
      }
    }
    return RtcmFrameCrcFail;
  }
  // Copying after the checks leaves the held bytes alone on rejection, and length is at most 1029
  // here, so it fits.
  std::memcpy(buf, frame, length);
  rawlen = n;
  size = static_cast<uint16_t>(length);
  return RtcmFrameDone;
}

// Bytes 3E D0 give 0x3E0 | 0xD = 1005. Needs two payload bytes held; size is not checked.
uint16_t Rtcm3RawBufDecoder::GetMsgID() const {
  return static_cast<uint16_t>((static_cast<uint8_t>(buf[3]) << 4) | (static_cast<uint8_t>(buf[4]) >> 4));
}

std::pair<corekit::Time, bool> Rtcm3RawBufDecoder::DecodeTime(const corekit::Time& ref) const {
  const uint16_t id = GetMsgID();
  if (id < 1070 || id > 1229) return {corekit::Time(), false};
  // Bit 24 is the payload's start, after three header bytes.
  const corekit::Time t = DecodeRtcmBufTime(GetRawBuf(), 24, MsgIdNaviSys(id), ref);
  return {t, !t.IsZero()};
}

std::string Rtcm3RawBufDecoder::BufAsHexStr(std::string_view sep) const {
  return utils::BufToHexStr(GetRawBuf(), 0, sep);
}

std::unique_ptr<Rtcm3RawBufDecoder> NewRtcm32RawBufDecoder(std::string id) {
  return std::make_unique<Rtcm3RawBufDecoder>(std::move(id));
}

}  // namespace gnss
