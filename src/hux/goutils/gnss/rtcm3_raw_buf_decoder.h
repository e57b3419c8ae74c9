// Cuts an RTCM 3 byte stream into frames (0xD3, six reserved bits, 10-bit
// payload length, payload, CRC-24Q) and hands every frame whose CRC checks
// to OnRtcmBuf. Bytes before a preamble are dropped; after a bad CRC the
// decoder backs up to the next 0xD3 inside the rejected bytes, so a good
// frame hidden in garbage is never lost. A frame cut by the end of the
// input stays held and completes with the next feed, or is given up by
// InputDone.
//
// The frame buffer is the decoder's own, RtcmFrameLimit bytes; nothing is
// ever read or written outside it. One decoder belongs to one stream and
// is fed by one thread at a time; hooks run on that thread inside the feed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/gnss/rtcm_frame.h"

namespace gnss {

inline constexpr int64_t RtcmMaxPayloadLen = RtcmMaxPayload;

// Results of InputByte and InputRtcmBuf.
inline constexpr int64_t RtcmFrameDone = 1;
inline constexpr int64_t RtcmFrameMore = 0;
inline constexpr int64_t RtcmFrameOverLimit = -1;
inline constexpr int64_t RtcmFrameCrcFail = -2;

// Codes handed to OnErr.
inline constexpr int64_t RtcmErrCrc = -2;
inline constexpr int64_t RtcmErrLength = -3;

class Rtcm3RawBufDecoder {
 public:
  // The frame from preamble to the last CRC byte. The bytes are the
  // decoder's buffer, valid only during the call: a hook that keeps a
  // frame copies it (std::string or corekit::Bytes).
  using FrameFunc = std::function<void(std::string_view frame)>;
  // (code, error) of a frame given up; the result is not used.
  using ErrFunc = std::function<bool(int64_t code, const corekit::Error& err)>;

  explicit Rtcm3RawBufDecoder(std::string id = "") : Id(std::move(id)) {}

  std::string Id;  // when set, error texts begin with "[Id]"
  int64_t Tag = 0;      // free for the owner
  int64_t ErrCode = 0;  // free for the owner
  std::string LogTypeStr;  // free for the owner
  bool OutputWarning = true;  // InputRtcmBuf logs a CRC failure when OnErr is unset
  ErrFunc OnErr;
  FrameFunc OnRtcmBuf;

  // One byte: 1 a good frame completed (with or without OnRtcmBuf), 0 taken
  // or skipped, -2 CRC failure, -1 the frame reached RtcmFrameLimit. When
  // the rejected bytes hold another 0xD3 they are fed again from there and
  // the result is that of the last byte fed again.
  int64_t InputByte(uint8_t b);
  // InputByte for every byte in order (payload runs are copied in bulk).
  void InputBuf(std::string_view bytes);
  // The step behind InputByte, without going back over rejected bytes.
  int64_t innerInputByte(uint8_t b);
  // Checks the whole frame bytes[start, start + length) and loads it into
  // the buffer: 1, -1 (no preamble, a length that is not the header's
  // N + 6, or a range outside bytes), -2 (CRC). Never calls OnRtcmBuf and
  // keeps the decode step.
  int64_t InputRtcmBuf(std::string_view bytes, int64_t start, int64_t length);
  // End of input: a frame cut by it will never complete, so decoding goes
  // on from the next 0xD3 after its preamble, as after a bad CRC, and the
  // frames it held back are delivered; the rest is dropped unreported.
  void InputDone();

  // Size and payload length to 0; the decode step stays.
  void Reset() {
    size = 0;
    rawlen = 0;
  }
  // Start afresh with the next byte.
  void ResetDecodeStep() { decode_step = -1; }

  // The bytes held: the frame, or right after a failure the abandoned one.
  std::string_view GetRawBuf() const { return {buf, size}; }
  uint16_t GetSize() const { return size; }
  uint16_t GetRawLen() const { return rawlen; }
  // The rawlen payload bytes from index 3.
  std::string_view GetRtcmMsgBuf() const { return {buf + 3, rawlen}; }
  // Bits 24-35: the message number.
  uint16_t GetMsgID() const;
  // Bit 78: an MSM message's multiple-message bit (1: more of the epoch
  // follow); meaningless for other messages.
  uint8_t GetMsmSyncFlag() const { return (static_cast<uint8_t>(buf[9]) >> 1) & 1; }
  // The epoch time of the MSM message held (numbers 1070 to 1229) as GPS
  // time nearest ref (zero: now); (zero time, false) for other messages.
  std::pair<corekit::Time, bool> DecodeTime(const corekit::Time& ref) const;
  // The bytes held as two upper-case hex digits each, sep after every byte.
  std::string BufAsHexStr(std::string_view sep) const;

 private:
  // Goes back over the rejected bytes after a failed step (result r).
  int64_t recover(int64_t r);
  void reportErr(int64_t r);

  char buf[RtcmFrameLimit] = {};  // the frame being assembled starts at 0
  uint16_t size = 0;    // bytes of the current frame held
  uint8_t reserved = 0;  // the six reserved bits of the last header
  uint16_t rawlen = 0;  // payload length N, 0 until the fourth byte
  int decode_step = -1;  // -1: start afresh before the next byte
};

// A decoder with the given id, warnings on, decode step -1, no hooks.
std::unique_ptr<Rtcm3RawBufDecoder> NewRtcm32RawBufDecoder(std::string id);

}  // namespace gnss
