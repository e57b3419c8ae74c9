#include "pkg/geohash/geohash.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "corekit/format.h"

namespace geohash {

namespace {

constexpr std::string_view kAlphabet = "0123456789bcdefghjkmnpqrstuvwxyz";
constexpr int64_t kMaxPrecision = 32;

constexpr std::array<int8_t, 256> makeValues() {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}

constexpr std::array<int8_t, 256> kValues = makeValues();

// One bisection, to the upper half for a 1 bit. The bounds are chosen by
// masks, not branches: the bits of a position are as good as random, and
// mispredicted jumps cost more than the whole arithmetic.
inline void halve(double& lo, double& hi, bool upper) {
  const uint64_t mid = std::bit_cast<uint64_t>((lo + hi) * 0.5);
  const uint64_t take = 0 - static_cast<uint64_t>(upper);
  lo = std::bit_cast<double>((mid & take) | (std::bit_cast<uint64_t>(lo) & ~take));
  hi = std::bit_cast<double>((std::bit_cast<uint64_t>(hi) & take) | (mid & ~take));
}

// The bit of x in [lo, hi), and the interval halved toward it.
inline int bisect(double x, double& lo, double& hi) {
  const bool upper = x >= (lo + hi) * 0.5;
  halve(lo, hi, upper);
  return upper;
}

std::pair<std::string, Box> encodeBox(double lat, double lng, int64_t precision) {
  if (precision <= 0) return {std::string(), Box{}};
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  // Characters go to a local buffer first, so that the bounds stay in
  // registers instead of being reloaded after every store.
  char buf[kMaxPrecision];
  double latLo = -90, latHi = 90, lngLo = -180, lngHi = 180;
  bool lngBit = true;  // bits alternate, the first from the longitude
  for (int64_t c = 0; c < precision; ++c) {
    int v = 0;
    for (int bit = 0; bit < 5; ++bit, lngBit = !lngBit) {
      v = v * 2 + (lngBit ? bisect(lng, lngLo, lngHi) : bisect(lat, latLo, latHi));
    }
    buf[c] = kAlphabet[static_cast<size_t>(v)];
  }
  return {std::string(buf, static_cast<size_t>(precision)), Box{latLo, latHi, lngLo, lngHi}};
}

}  // namespace

std::string Encode(double lat, double lng, int64_t precision) { return encodeBox(lat, lng, precision).first; }

std::pair<Box, corekit::Error> Decode(std::string_view text) {
  Box b;
  bool lngBit = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const int v = kValues[static_cast<uint8_t>(text[i])];
    if (v < 0) {
      return {Box{}, corekit::Errorf("geohash decode '%s': invalid character at index %d", std::string(text),
                                     static_cast<int64_t>(i))};
    }
    for (int bit = 4; bit >= 0; --bit, lngBit = !lngBit) {
      if (lngBit) {
        halve(b.minLng, b.maxLng, (v >> bit) & 1);
      } else {
        halve(b.minLat, b.maxLat, (v >> bit) & 1);
      }
    }
  }
  return {b, {}};
}

std::pair<double, double> DecodeGeoHash(std::string_view text) {
  auto [b, err] = Decode(text);
  if (err) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  return {(b.minLat + b.maxLat) * 0.5, (b.minLng + b.maxLng) * 0.5};
}

std::tuple<std::string, double, double> GetGeohashCell(int64_t precision, double lat, double lng) {
  auto [hash, b] = encodeBox(lat, lng, precision);
  return {std::move(hash), (b.minLat + b.maxLat) * 0.5, (b.minLng + b.maxLng) * 0.5};
}

}  // namespace geohash
