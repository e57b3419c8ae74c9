// Antenna and receiver descriptor, RTCM 3 message 1033: five counted texts
// of at most 31 bytes and the antenna setup id. Caller-owned records and
// buffers; no state, thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

struct Gnss1033Rec {
  uint16_t MsgId = 0;
  uint16_t StaId = 0;
  std::string AntennaDescriptor;
  uint8_t SetupID = 0;
  std::string AntennaSerialNumber;
  std::string ReceiverTypeDescriptor;
  std::string ReceiverFirmwareVersion;
  std::string ReceiverSerialNumber;

  std::string String() const;
  std::string String0() const;  // the same without MsgId
};

// Longest text of the message and its longest frame.
inline constexpr int Rtcm1033MaxText = 31;
inline constexpr int64_t Rtcm1033MaxFrame = 170;

// Reads the message at bit start; returns the bit position after it, or
// -1 when a count is above 31 (logged; that text is still taken and
// decoding goes on) or the buffer ends inside the message (logged;
// fields read before stay set). A count of 0 empties its text.
int64_t DecodeRtcm1033(Gnss1033Rec& rec, std::string_view buf, int64_t start);
// Writes min(max, size) in countBits bits at pos and then that many bytes
// of the text; advances pos. Bytes past the buffer's end are cut.
void EncodeBufStr(std::span<char> buf, int64_t& pos, std::string_view text, int max, int countBits);
// Writes a 1033 (whatever MsgId holds) at bit start, texts cut to 31
// bytes; returns the bit position after it.
int64_t EncodeRtcm1033(const Gnss1033Rec& rec, std::span<char> buf, int64_t start);
// Writes the whole frame at byte off, cutting what followed; returns its
// length.
int64_t EncodeRtcm1033_ALL(const Gnss1033Rec& rec, utils::BytesBuilder& b, int64_t off);

}  // namespace gnss
