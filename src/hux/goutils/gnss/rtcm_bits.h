// Bit fields of RTCM 3 messages (most significant bit first, bit 0 the top
// bit of byte 0) and readers that look into a received frame without
// decoding it: message number, MSM epoch information and epoch time.
//
// Every reader and writer checks the field against the buffer: a field
// past the end throws std::out_of_range instead of touching memory
// outside (a caller error; the message decoders check lengths first and
// report truncated input as errors). The frame readers below never throw.
// No state; thread-safe.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "corekit/bit_access.h"
#include "corekit/time.h"

namespace gnss {

using corekit::GetBitI32;  // width 0 to 32, sign-extended below 32
using corekit::GetBitU64;
using corekit::SetBitI64;  // sign bit from the value, the rest its low bits
using corekit::SetBitU64;  // widths outside 1 to 64 write nothing

// Sign-extended below 64; width 0 gives 0.
int64_t GetBitI64(std::string_view bytes, int64_t p, int64_t w);

// Whether n bits follow bit position p inside the bytes.
inline bool HasBits(std::string_view bytes, int64_t p, int64_t n) {
  return p >= 0 && n >= 0 && p + n <= static_cast<int64_t>(bytes.size()) * 8;
}

// Writes fields one after the other from a bit position of a byte span,
// keeping the bits before it in that byte; bytes that would fall past the
// span are dropped. Collects 64 bits before each store, so it is much
// faster than field-by-field writes for long runs of fields.
class BitAppender {
 public:
  BitAppender(std::span<char> out, int64_t bit)
      : p_(out.data() + bit / 8), end_(out.data() + out.size()), n_(static_cast<int>(bit % 8)) {
    if (n_ > 0 && p_ < end_) acc_ = static_cast<uint8_t>(*p_) >> (8 - n_);
  }
  // The low w bits of v, w from 1 to 32.
  void Put(uint64_t v, int w) {
    v &= (uint64_t{1} << w) - 1;
    if (n_ + w < 64) {
      acc_ = (acc_ << w) | v;
      n_ += w;
      return;
    }
    const int rest = n_ + w - 64;  // bits of v left over for the next word
    const uint64_t word = (acc_ << (w - rest)) | (v >> rest);
    store(word, 8);
    acc_ = v & ((uint64_t{1} << rest) - 1);
    n_ = rest;
  }
  // A signed field as SetBitI64 writes it: the sign bit from v.
  void PutSigned(int64_t v, int w) {
    const uint64_t sign = uint64_t{1} << (w - 1);
    const auto u = static_cast<uint64_t>(v);
    Put(v < 0 ? (u | sign) : (u & ~sign), w);
  }
  // Writes the pending bits, the last byte padded with zero bits.
  void Flush() {
    const int bytes = (n_ + 7) / 8;
    if (bytes > 0) store(acc_ << (64 - n_), bytes);
    n_ = 0;
    acc_ = 0;
  }

 private:
  // The top bytes of word, most significant first.
  void store(uint64_t word, int bytes) {
    if (end_ - p_ >= 8 && bytes == 8) {
      const uint64_t be = __builtin_bswap64(word);
      std::memcpy(p_, &be, 8);
      p_ += 8;
      return;
    }
    for (int i = 0; i < bytes && p_ < end_; ++i) *p_++ = static_cast<char>(word >> (56 - 8 * i));
  }
  char* p_;
  char* end_;
  int n_;  // pending bits in acc_, below 64
  uint64_t acc_ = 0;
};

// Reads fields one after the other from a bit position of the bytes, for
// the long runs of fields of a message body whose length the caller has
// checked. Gives what GetBitU64 and GetBitI32 give for the same fields,
// without a range check per field: bits past the end read as 0 and
// nothing outside the bytes is touched. A few words, cheap to copy: keep
// the one a loop reads from in a local, so that the stores of the fields
// read cannot make the compiler reload it.
class BitReader {
 public:
  BitReader(std::string_view bytes, int64_t bit)
      : d_(bytes.data()), n_(bytes.size()), p_(static_cast<uint64_t>(bit < 0 ? 0 : bit)) {}
  // The next field, w from 1 to 32.
  uint64_t Get(int w) {
    const size_t b = p_ >> 3;
    const int off = static_cast<int>(p_ & 7);
    p_ += static_cast<uint64_t>(w);
    if (b + 8 <= n_) [[likely]] {
      uint64_t v;
      std::memcpy(&v, d_ + b, 8);
      return (__builtin_bswap64(v) << off) >> (64 - w);
    }
    return tail(b, off, w);
  }
  // The next field as two's complement, sign-extended below 32 bits.
  int32_t GetSigned(int w) {
    auto v = static_cast<uint32_t>(Get(w));
    if (w <= 31 && ((v >> (w - 1)) & 1)) v |= ~0u << w;
    return static_cast<int32_t>(v);
  }

 private:
  // A field starting in the last 8 bytes: from a zero-padded copy of them.
  [[gnu::noinline]] uint64_t tail(size_t b, int off, int w) const {
    if (b >= n_) return 0;
    unsigned char t[8] = {};
    std::memcpy(t, d_ + b, n_ - b);
    uint64_t v;
    std::memcpy(&v, t, 8);
    return (__builtin_bswap64(v) << off) >> (64 - w);
  }
  const char* d_;
  size_t n_;
  uint64_t p_;
};

// The 12-bit message number at bit p; -1 when fewer than 12 bits follow.
int64_t GetRtcmMsgId(std::string_view bytes, int64_t p);

struct RtcmBufInfo {
  int64_t MsgId = -1;  // -1: the bytes are too short for what the number needs
  uint16_t StaId = 0;
  uint8_t NaviSys = 0;
  int64_t EpochMs = 0;  // GPS ms, not wrapped into the week
  int64_t MultiMsg = 0;
};

// Message number, system and, for numbers 1070 to 1229, station, epoch
// time in GPS milliseconds and the multiple-message bit, read from the
// message starting at bit p. An MSM number needs 55 bits, others 12;
// fewer give MsgId -1 and nothing else.
RtcmBufInfo ExtractInfoFromRtcmBuf(std::string_view bytes, int64_t p);

// The MSM epoch time of the message at bit p as a GPS instant nearest the
// reference (zero: the current GPS time). GLONASS reads the time of day,
// BeiDou shifts by 14 s, other codes take the time of week as it is.
// Fewer than 54 bits give the zero time.
corekit::Time DecodeRtcmBufTime(std::string_view bytes, int64_t p, uint8_t sys, const corekit::Time& ref);

}  // namespace gnss
