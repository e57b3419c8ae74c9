// Bit fields packed most significant bit first (as RTCM 3 packs them):
// bit position p is bit 7 - p % 8 of byte p / 8, and a field's first
// position holds its most significant bit.
//
// Every access checks that the whole field lies inside the bytes and throws
// std::out_of_range otherwise, so a field read from outside data can never
// touch memory past the buffer. No state; thread-safe.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace corekit {

namespace bit_detail {
[[noreturn, gnu::cold]] void ThrowField(size_t n, int64_t p, int64_t w);
// Fields within 8 bytes of the end, or wider than 64 bits.
uint64_t GetSlow(std::string_view bytes, int64_t p, int64_t w);
void SetSlow(std::span<char> bytes, int64_t p, int64_t w, uint64_t v);

inline void CheckField(size_t n, int64_t p, int64_t w) {
  const int64_t bits = static_cast<int64_t>(n) * 8;
  if (p < 0 || p > bits || w > bits - p) [[unlikely]] ThrowField(n, p, w);
}

inline uint64_t LoadBE64(const char* s) {
  uint64_t v;
  std::memcpy(&v, s, 8);
  return __builtin_bswap64(v);
}
}  // namespace bit_detail

// The field of width w at bit position p. Width 0 (or below) gives 0; for
// widths above 64 the last 64 bits of the field are returned.
inline uint64_t GetBitU64(std::string_view bytes, int64_t p, int64_t w) {
  if (w <= 0) return 0;
  bit_detail::CheckField(bytes.size(), p, w);
  const size_t b = static_cast<size_t>(p >> 3);
  const int off = static_cast<int>(p & 7);
  if (off + w <= 64 && bytes.size() >= 8 && b <= bytes.size() - 8) [[likely]] {
    return (bit_detail::LoadBE64(bytes.data() + b) << off) >> (64 - w);
  }
  return bit_detail::GetSlow(bytes, p, w);
}

// The low 32 bits of GetBitU64.
inline uint32_t GetBitU(std::string_view bytes, int64_t p, int64_t w) {
  return static_cast<uint32_t>(GetBitU64(bytes, p, w));
}

// The field read as two's complement: widths 1 to 31 are sign-extended,
// width 32 is the 32-bit value as it is, width 0 gives 0.
inline int32_t GetBitI32(std::string_view bytes, int64_t p, int64_t w) {
  uint32_t v = GetBitU(bytes, p, w);
  if (w >= 1 && w <= 31 && (v >> (w - 1)) & 1) v |= ~0u << w;
  return static_cast<int32_t>(v);
}

// Writes the low w bits of v into the field, leaving the bits around it as
// they were. Widths outside 1 to 64 write nothing.
inline void SetBitU64(std::span<char> bytes, int64_t p, int64_t w, uint64_t v) {
  if (w < 1 || w > 64) return;
  bit_detail::CheckField(bytes.size(), p, w);
  const size_t b = static_cast<size_t>(p >> 3);
  const int off = static_cast<int>(p & 7);
  if (off + w <= 64 && bytes.size() >= 8 && b <= bytes.size() - 8) [[likely]] {
    const int shift = static_cast<int>(64 - off - w);
    const uint64_t mask = (~0ull >> (64 - w)) << shift;
    const uint64_t word = (bit_detail::LoadBE64(bytes.data() + b) & ~mask) | ((v << shift) & mask);
    const uint64_t out = __builtin_bswap64(word);
    std::memcpy(bytes.data() + b, &out, 8);
    return;
  }
  bit_detail::SetSlow(bytes, p, w, v);
}

// Signed field: the field's sign bit is taken from the sign of v, the other
// w - 1 bits are the low bits of v (no clamping; callers range-check).
inline void SetBitI64(std::span<char> bytes, int64_t p, int64_t w, int64_t v) {
  auto u = static_cast<uint64_t>(v);
  if (w >= 1 && w <= 64) {
    const uint64_t sign = 1ull << (w - 1);
    u = v < 0 ? (u | sign) : (u & ~sign);
  }
  SetBitU64(bytes, p, w, u);
}

}  // namespace corekit
