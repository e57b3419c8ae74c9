#include "pkg/geohash/geohash.h"

#include <array>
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

// One bisection: the upper half for a 1 bit.
void refine(double& lo, double& hi, bool upper) {
  const double mid = (lo + hi) * 0.5;
  (upper ? lo : hi) = mid;
}

std::pair<std::string, Box> encodeBox(double lat, double lng, int64_t precision) {
  Box b;
  std::string out;
  if (precision <= 0) return {out, b};
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  out.reserve(static_cast<size_t>(precision));
  bool lngBit = true;
  for (int64_t c = 0; c < precision; ++c) {
    int v = 0;
    for (int bit = 0; bit < 5; ++bit, lngBit = !lngBit) {
      double& lo = lngBit ? b.minLng : b.minLat;
      double& hi = lngBit ? b.maxLng : b.maxLat;
      const bool upper = (lngBit ? lng : lat) >= (lo + hi) * 0.5;
      refine(lo, hi, upper);
      v = v * 2 + upper;
    }
    out.push_back(kAlphabet[static_cast<size_t>(v)]);
  }
  return {out, b};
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
        refine(b.minLng, b.maxLng, (v >> bit) & 1);
      } else {
        refine(b.minLat, b.maxLat, (v >> bit) & 1);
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
