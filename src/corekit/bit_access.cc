#include "corekit/bit_access.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace corekit::bit_detail {

void ThrowField(size_t n, int64_t p, int64_t w) {
  throw std::out_of_range("bit field " + std::to_string(p) + "+" + std::to_string(w) + " past " +
                          std::to_string(n) + " bytes");
}

// One byte at a time over bytes p / 8 to (p + w - 1) / 8; the caller has
// checked the range.
uint64_t GetSlow(std::string_view bytes, int64_t p, int64_t w) {
  if (w > 64) {  // the leading bits would be shifted out anyway
    p += w - 64;
    w = 64;
  }
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  const int64_t end = p + w;
  uint64_t acc = 0;
  for (int64_t i = p >> 3; i <= (end - 1) >> 3; ++i) {
    const int64_t lo = std::max(p, i * 8), hi = std::min(end, i * 8 + 8);
    const int n = static_cast<int>(hi - lo);
    acc = (acc << n) | ((d[i] >> (i * 8 + 8 - hi)) & ((1u << n) - 1));
  }
  return acc;
}

void SetSlow(std::span<char> bytes, int64_t p, int64_t w, uint64_t v) {
  auto* d = reinterpret_cast<uint8_t*>(bytes.data());
  const int64_t end = p + w;
  for (int64_t i = p >> 3; i <= (end - 1) >> 3; ++i) {
    const int64_t lo = std::max(p, i * 8), hi = std::min(end, i * 8 + 8);
    const int n = static_cast<int>(hi - lo);
    const int shift = static_cast<int>(i * 8 + 8 - hi);
    const unsigned mask = ((1u << n) - 1) << shift;
    const unsigned bits = static_cast<unsigned>(v >> (end - hi)) << shift;
    d[i] = static_cast<uint8_t>((d[i] & ~mask) | (bits & mask));
  }
}

}  // namespace corekit::bit_detail
