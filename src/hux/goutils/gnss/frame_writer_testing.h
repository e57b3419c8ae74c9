// Test helper: RTCM 3 frames built field by field, one bit at a time, and
// checked the same way, without any of the package's own codecs, so that a
// mistake in an encoder and the matching decoder cannot hide each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gnss::testing {

// Appends fields most significant bit first.
class BitWriter {
 public:
  void Put(uint64_t v, int w) {
    for (int i = w - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((v >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (bits_ % 8)));
      ++bits_;
    }
  }
  // Two's complement in w bits.
  void PutSigned(int64_t v, int w) { Put(static_cast<uint64_t>(v), w); }
  void PutBytes(std::string_view s) {
    for (char c : s) Put(static_cast<uint8_t>(c), 8);
  }
  int64_t Bits() const { return bits_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int64_t bits_ = 0;
};

// CRC-24Q one bit at a time from its polynomial.
inline uint32_t BitwiseCrc24q(std::string_view s) {
  uint32_t crc = 0;
  for (char c : s) {
    crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16;
    for (int i = 0; i < 8; ++i) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

// 0xD3, the 10-bit length, the payload (padded to whole bytes) and the CRC.
inline std::string Frame(std::string_view payload) {
  std::string f;
  f += '\xD3';
  f += static_cast<char>((payload.size() >> 8) & 0x03);
  f += static_cast<char>(payload.size() & 0xFF);
  f += payload;
  const uint32_t crc = BitwiseCrc24q(f);
  f += static_cast<char>(crc >> 16);
  f += static_cast<char>(crc >> 8);
  f += static_cast<char>(crc);
  return f;
}

inline bool CrcOk(std::string_view frame) {
  if (frame.size() < 6) return false;
  const std::string_view body = frame.substr(0, frame.size() - 3);
  const auto* t = reinterpret_cast<const uint8_t*>(frame.data() + frame.size() - 3);
  return BitwiseCrc24q(body) == (uint32_t{t[0]} << 16 | uint32_t{t[1]} << 8 | t[2]);
}

// The frames of a byte stream (0xD3, length, CRC valid); bytes between
// frames are skipped.
inline std::vector<std::string> SplitFrames(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i + 6 <= s.size()) {
    if (static_cast<uint8_t>(s[i]) != 0xD3) {
      ++i;
      continue;
    }
    const size_t n = (static_cast<uint8_t>(s[i + 1]) & 0x03) << 8 | static_cast<uint8_t>(s[i + 2]);
    if (i + n + 6 > s.size() || !CrcOk(s.substr(i, n + 6))) {
      ++i;
      continue;
    }
    out.emplace_back(s.substr(i, n + 6));
    i += n + 6;
  }
  return out;
}

}  // namespace gnss::testing
