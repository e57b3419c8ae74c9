#include "hux/goutils/utils/crc24q.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace utils {
namespace {

constexpr uint32_t kPoly = 0x1864CFB;
constexpr int kSlices = 8;

using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

// tables[k][b]: the CRC of byte b followed by k zero bytes, from 0.
constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t crc = b << 16;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x800000) ? (crc << 1) ^ kPoly : crc << 1;
    t[0][b] = crc & 0xFFFFFF;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (uint32_t b = 0; b < 256; ++b) {
      const uint32_t prev = t[k - 1][b];
      t[k][b] = ((prev << 8) & 0xFFFFFF) ^ t[0][prev >> 16];
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

uint32_t Update(uint32_t crc, const uint8_t* p, size_t n) {
  const auto& t = kTables;
  // The 24-bit state folds into the first three bytes of each step; the
  // tables then carry every byte's share over the bytes that follow it.
  for (; n >= 8; n -= 8, p += 8) {
    crc = t[7][p[0] ^ (crc >> 16)] ^ t[6][p[1] ^ ((crc >> 8) & 0xFF)] ^ t[5][p[2] ^ (crc & 0xFF)] ^
          t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; --n, ++p) crc = ((crc << 8) & 0xFFFFFF) ^ t[0][(crc >> 16) ^ *p];
  return crc;
}

}  // namespace

uint32_t CRC24Q(std::string_view bytes, int64_t n) {
  if (n <= 0) return 0;
  if (static_cast<uint64_t>(n) > bytes.size()) {
    throw std::out_of_range("CRC24Q: " + std::to_string(n) + " bytes of " + std::to_string(bytes.size()));
  }
  return Update(0, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(n));
}

uint32_t CRC24QBuf(std::string_view bytes) {
  return Update(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace utils
