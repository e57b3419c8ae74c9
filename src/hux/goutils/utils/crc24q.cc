#include "hux/goutils/utils/crc24q.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include <immintrin.h>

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

// Its own function, so that frames under two blocks reach it by one jump.
[[gnu::noinline]] uint32_t Update(uint32_t crc, const uint8_t* p, size_t n) {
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

// x^k mod the polynomial.
constexpr uint64_t XPowMod(int k) {
  uint64_t r = 1;
  for (int i = 0; i < k; ++i) {
    r <<= 1;
    if (r & 0x1000000) r ^= kPoly;
  }
  return r;
}

// The shifts past one block and past four, for the folding below.
constexpr uint64_t kX128 = XPowMod(128), kX192 = XPowMod(192), kX512 = XPowMod(512), kX576 = XPowMod(576);

// With carry-less multiplication: a 16-byte block B of the message followed
// by 16 more bytes counts as B * x^128, and B = H * x^64 + L is congruent
// to H * (x^192 mod P) + L * (x^128 mod P), below 2^88. So the blocks fold
// into one 128-bit value congruent to everything before the next block;
// its 16 bytes and the bytes after the last whole block have the same CRC
// as the message, which the tables then give. Longer runs fold four lanes
// by four blocks at a time (x^576, x^512), which then fold into one.
[[gnu::target("ssse3")]] inline __m128i Load(const uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

[[gnu::target("pclmul")]] inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

[[gnu::target("pclmul,ssse3")]] uint32_t UpdateFolded(const uint8_t* p, size_t n) {
  const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kX192), static_cast<long long>(kX128));
  __m128i x = Load(p);
  p += 16;
  n -= 16;
  if (n >= 112) {
    const __m128i k4 = _mm_set_epi64x(static_cast<long long>(kX576), static_cast<long long>(kX512));
    __m128i a[4] = {x, Load(p), Load(p + 16), Load(p + 32)};
    for (p += 48, n -= 48; n >= 64; p += 64, n -= 64) {
      for (int i = 0; i < 4; ++i) a[i] = Fold(a[i], k4, Load(p + 16 * i));
    }
    x = a[0];
    for (int i = 1; i < 4; ++i) x = Fold(x, k1, a[i]);
  }
  for (; n >= 16; p += 16, n -= 16) x = Fold(x, k1, Load(p));
  uint8_t head[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(head), x);
  std::reverse(head, head + sizeof head);
  return Update(Update(0, head, sizeof head), p, n);
}

// Set before main; initialisers of other statics that run earlier get the
// tables.
const bool kFolding = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}();

// Frames are mostly a few hundred bytes: folding pays from two blocks on.
inline uint32_t Crc(const uint8_t* p, size_t n) {
  if (n < 32 || !kFolding) return Update(0, p, n);
  return UpdateFolded(p, n);
}

}  // namespace

uint32_t CRC24Q(std::string_view bytes, int64_t n) {
  if (n <= 0) return 0;
  if (static_cast<uint64_t>(n) > bytes.size()) {
    throw std::out_of_range("CRC24Q: " + std::to_string(n) + " bytes of " + std::to_string(bytes.size()));
  }
  return Crc(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(n));
}

uint32_t CRC24QBuf(std::string_view bytes) {
  return Crc(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace utils
