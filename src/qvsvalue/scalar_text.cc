/*
 * Turns scalar values into text appended to a caller's string, and converts numbers and times with
 * out-of-range input mapped to fixed results. The appenders keep what dst already holds, so one
 * output can be built from many calls. Nothing is kept between calls but the constant epoch that
 * UnixNanos builds on its first use.
 */
#include "qvsvalue/scalar_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "corekit/time.h"
#include "corekit/time_text.h"
#include "qvsvalue/qv_value.h"

namespace qvsvalue {

namespace {

void AppendHex(std::string& dst, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned bytes keep the shifted index within 0 to 15 for values from 0x80 up; 0xAB picks
  // entries 10 and 11 and gives AB.
  for (unsigned char c : bytes) {
    dst += kHex[c >> 4];
    dst += kHex[c & 15];
  }
}

}  // namespace

void AppendFloatText(std::string& dst, double v) {
  if (std::isnan(v)) {
    dst += "NaN";
    return;
  }
  if (std::isinf(v)) {
    dst += v > 0 ? "+Inf" : "-Inf";
    return;
  }
  char buf[400];  // 309 integer digits at most, or a long fraction
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  dst.append(buf, r.ptr);
}

void AppendIntText(std::string& dst, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  dst.append(buf, r.ptr);
}

void AppendBinaryText(std::string& dst, uint8_t extType, std::string_view bytes) {
  if (extType == kBinObjectId || extType == kBinDecimal128) {
    const bool oid = extType == kBinObjectId;
    dst += oid ? "{\"$oid\":\"" : "{\"Decimal128\":\"";
    // substr clamps its length, so a payload shorter than 12 or 16 bytes gives fewer digits
    // instead of throwing.
    AppendHex(dst, bytes.substr(0, oid ? 12 : 16));
    dst += "\"}";
    return;
  }
  dst += "Bin(";
  AppendHex(dst, bytes.substr(0, 12));
  dst += ')';
}

void AppendLocalClock(std::string& dst, int64_t unixNano) {
  dst += corekit::DateTimeString(corekit::Time::FromUnixNano(unixNano));
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The range test is negated so that NaN, which fails both comparisons, also ends in INT64_MIN;
// -2.9 passes and gives -2.
int64_t FloatToInt(double v) {
  // -2^63 is exact; 2^63 is the first value beyond the range.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

int64_t UnixNanos(const corekit::Time& t) {
  static const corekit::Time unix_zero = corekit::Time::FromUnix(0);
  return t.Sub(unix_zero);
}

float ToFloat32(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Casting a finite double beyond float's range is undefined, so such values are sorted out
  // first. NaN fails both tests and stays NaN through the cast.
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace qvsvalue
